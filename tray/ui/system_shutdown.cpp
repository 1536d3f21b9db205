/*
 * Ends the session through exitWindows, enabling the shutdown privilege first where the platform
 * is NT 4 or later.
 */
#include "tray/ui/system_shutdown.h"

#include "common/win/unique_handle.h"

namespace engb::tray::ui {

void RestartOrShutdown(UINT flags, ExitWindowsFunction exitWindows) {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!::GetVersionExW(&version)) return;
  if (version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion <= 3) {
    exitWindows(flags, 0);
    return;
  }

  unique_handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) return;
  TOKEN_PRIVILEGES privileges{};
  ::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
  // AdjustTokenPrivileges reports success even when the account lacks the privilege; only the last
  // error, ERROR_NOT_ALL_ASSIGNED, tells that it was not enabled.
  if (::GetLastError() != ERROR_SUCCESS) return;
  exitWindows(flags, 0);
}

}  // namespace engb::tray::ui
