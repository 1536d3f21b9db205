// Ending the Windows session for the restart-or-shutdown request: with the
// shutdown privilege enabled in the process token, ExitWindowsEx(flags, 0).
#pragma once

#include <windows.h>

namespace engb::tray::ui {

// The call that ends the session: ::ExitWindowsEx in the program; tests pass
// a function of their own, so that no test ever restarts anything.
using ExitWindowsFunction = BOOL(WINAPI*)(UINT flags, DWORD reason);

// On a platform older than NT 4 calls exitWindows(flags, 0) directly.
// Otherwise enables "SeShutdownPrivilege" in the process token and calls it
// only when that succeeded. A platform, token or privilege failure does
// nothing and reports nothing.
void RestartOrShutdown(UINT flags, ExitWindowsFunction exitWindows);

}  // namespace engb::tray::ui
