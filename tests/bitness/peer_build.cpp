/*
 * Finds the programs of the other build and tries whether they start on this machine. The outcome
 * is a text that a test can show as its reason for skipping, or nothing when the probe succeeded.
 */
#include "tests/bitness/peer_build.h"

#include "tests/support/win_test_support.h"

#include <windows.h>

#include <cstdlib>

namespace engb::test {

std::wstring PeerBin() {
  std::wstring folder;
  if (const wchar_t* given = ::_wgetenv(L"ENGB_PEER_BIN"); given != nullptr && *given != L'\0') {
    folder = given;
  } else {
    folder = L"Z:" + Wide(ENGB_PEER_BIN);
    // The configured path has forward slashes; with the Z: prefix, "/a/bin" becomes "Z:\a\bin".
    for (wchar_t& c : folder) {
      if (c == L'/') c = L'\\';
    }
  }
  // back() needs a non-empty string: the variable was checked for that, and the other branch
  // begins with "Z:".
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

std::optional<std::string> PeerUnavailable() {
  const std::wstring peer = PeerBin() + L"bitness_peer.exe";
  if (::GetFileAttributesW(peer.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return "no " + std::to_string(kPeerBits) + "-bit build at " + Utf8(PeerBin()) +
           " (build it, or name its bin folder in ENGB_PEER_BIN)";
  }
  // Started here rather than through Child so that the error of a refused
  // start is the one CreateProcess left.
  std::wstring commandLine = L"\"" + peer + L"\" probe";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(peer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info)) {
    // Read at once, before another call can replace the error.
    const DWORD error = ::GetLastError();
    return "a " + std::to_string(kPeerBits) + "-bit program cannot start here (CreateProcess error " +
           std::to_string(error) +
           "): where the kernel refuses i386 processes, Wine cannot start 32-bit programs either";
  }
  unique_handle process(info.hProcess);
  ::CloseHandle(info.hThread);
  DWORD code = 0;
  // A process may be created and still fail to run, so the probe must also end within 30 seconds
  // with exit code 0.
  if (::WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process.get(), &code) ||
      code != 0) {
    return "the " + std::to_string(kPeerBits) + "-bit bitness_peer started but did not run (exit code " +
           std::to_string(code) +
           "): where the kernel refuses i386 processes, Wine cannot run 32-bit programs either";
  }
  return std::nullopt;
}

}  // namespace engb::test
