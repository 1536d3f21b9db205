// startrecorder: a program for tests to stand in for one the product starts
// (the antivirus user interface, the online-backup user interface). Each
// start appends the command line it was given to "<its own path>.log", one
// UTF-8 line, and exits 0 - or, while a file "<its own path>.hold" exists
// (for tests of a program that is still running), keeps running until that
// file is gone, at most two minutes.
#include "common/win/append_file.h"
#include "common/win/module_path.h"
#include "common/win/text_convert.h"

#include <windows.h>

#include <string>

namespace {

constexpr ULONGLONG kLongestHoldMs = 120000;
constexpr DWORD kHoldPollMs = 50;

bool Record(const std::wstring& log) {
  return engb::AppendToFile(log, engb::Utf8FromWide(::GetCommandLineW()) + "\n");
}

void HoldWhileAsked(const std::wstring& hold) {
  const ULONGLONG end = ::GetTickCount64() + kLongestHoldMs;
  while (::GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES && ::GetTickCount64() < end) {
    ::Sleep(kHoldPollMs);
  }
}

}  // namespace

int wmain() {
  const std::wstring self = engb::GetModulePath();
  const bool recorded = Record(self + L".log");
  HoldWhileAsked(self + L".hold");
  return recorded ? 0 : 1;
}
