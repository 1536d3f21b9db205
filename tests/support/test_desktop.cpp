/*
 * Restarts the running executable on a named desktop and passes its exit code back. An environment
 * variable marks the restarted process, which inherits it and so returns -1 at once instead of
 * starting another copy. The desktop's size goes into Wine's registry settings before the start,
 * because it has to be there when the desktop is created.
 */
#include "tests/support/test_desktop.h"

#include "common/win/unique_handle.h"
#include "tests/support/win_test_support.h"

#include <windows.h>

#include <string>

namespace engb::test {
namespace {

constexpr wchar_t kMarker[] = L"ENGB_TEST_DESKTOP";
// Wine shows a desktop named here as a virtual desktop of the given size.
constexpr wchar_t kWineDesktops[] = L"Software\\Wine\\Explorer\\Desktops";

}  // namespace

int RunOnTestDesktop(const wchar_t* name, int width, int height, DesktopRun run) {
  if (::GetEnvironmentVariableW(kMarker, nullptr, 0) != 0) return -1;

  // Width 1024 and height 768 give "1024x768".
  const std::wstring size = std::to_wstring(width) + L"x" + std::to_wstring(height);
  unique_hkey desktops;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kWineDesktops, 0, nullptr, 0, KEY_SET_VALUE, nullptr, desktops.put(),
                        nullptr) == ERROR_SUCCESS) {
    ::RegSetValueExW(desktops.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(size.c_str()),
                     static_cast<DWORD>((size.size() + 1) * sizeof(wchar_t)));
  }
  ::SetEnvironmentVariableW(kMarker, name);

  // lpDesktop is a pointer to writable text, so the constant name is copied first.
  std::wstring desktop = name;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop.data();
  // CreateProcessW may write into the command line, so it also gets a copy of its own.
  std::wstring commandLine = ::GetCommandLineW();
  PROCESS_INFORMATION process{};
  // CreateTestProcess puts the child into a job that ends with this process; the plain
  // CreateProcessW call leaves it out of that job so that it can live on.
  const bool started = run == DesktopRun::EndsWithThisProcess
                           ? CreateTestProcess(nullptr, commandLine, true, 0, nullptr, startup, process)
                           : ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                              nullptr, &startup, &process) != FALSE;
  if (!started) {
    return 1;
  }
  unique_handle thread(process.hThread);
  unique_handle handle(process.hProcess);
  ::WaitForSingleObject(handle.get(), INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(handle.get(), &code);
  return static_cast<int>(code);
}

}  // namespace engb::test
