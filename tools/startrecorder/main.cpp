// startrecorder: a program for tests to stand in for one the product starts
// (the antivirus user interface, the online-backup user interface). Each
// start appends the command line it was given to "<its own path>.log", one
// UTF-8 line, and exits 0.
#include "common/win/module_path.h"
#include "common/win/text_convert.h"
#include "common/win/unique_handle.h"

#include <windows.h>

#include <string>

int wmain() {
  const std::wstring log = engb::GetModulePath() + L".log";
  engb::unique_file file(::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 1;
  const std::string line = engb::Utf8FromWide(::GetCommandLineW()) + "\n";
  DWORD written = 0;
  return ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ? 0 : 1;
}
