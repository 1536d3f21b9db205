// Shared by the service-host tests: a staged installation of the service and
// ways to watch it.
#pragma once

#include "bridge/service_messages.h"
#include "tests/support/staged_install.h"
#include "tools/support/service_desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace engb::test {

inline std::vector<std::wstring> ServiceBinaries() {
  std::vector<std::wstring> files = {L"Engbridge.exe", L"Rept.dll"};
  files.insert(files.end(), kLoadTimeLibraries.begin(), kLoadTimeLibraries.end());
  return files;
}

// Polls until the service window exists (or the time is up).
inline HWND WaitForServiceWindow(DWORD timeoutMs = 20000) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    if (HWND window = ::FindWindowW(nullptr, bridge::kServiceWindowName)) return window;
    if (::GetTickCount64() > deadline) return nullptr;
    ::Sleep(50);
  }
}

// Runs f on a thread attached to the desktop where the service's window is.
inline bool OnWineServiceDesktop(const std::function<void()>& f) { return tools::OnServiceDesktop(f); }


// Lines of the service's own (tagged) log entries, without the prefix.
inline std::vector<std::string> ServiceMessages(const StagedInstall& install) {
  return TaggedMessages(install.LogLines(), "EBG > ");
}

// True when expected appear in messages in this order (others may lie between).
inline bool InOrder(const std::vector<std::string>& messages, const std::vector<std::string>& expected) {
  auto at = messages.begin();
  for (const auto& e : expected) {
    at = std::find(at, messages.end(), e);
    if (at == messages.end()) return false;
    ++at;
  }
  return true;
}

inline const std::vector<std::string> kTeardownLines = {"Exiting HttpServer...", "Exiting auth...",
                                                         "Unloading modules...", "Exit complete."};

inline bool Logged(const StagedInstall& install, const std::string& text) {
  const auto messages = ServiceMessages(install);
  return std::find(messages.begin(), messages.end(), text) != messages.end();
}

inline size_t CountJournal(const StagedInstall& install, const std::wstring& library, const std::string& fragment) {
  size_t n = 0;
  for (const auto& line : install.JournalLines(library)) n += line.find(fragment) != std::string::npos;
  return n;
}

}  // namespace engb::test
