// The tray application's main window "_TLVN_TRAY_": an invisible top-level
// window that is the hub of the program. The tray icon reports clicks to it
// and its menu posts commands to it; queued pipe messages are processed
// here on the user-interface thread; its timers run the start-up checks and
// the proxy refresh.
//
// Life: CreateMainWindow after the resource library is loaded; the window
// lives until the Exit command destroys it (WM_DESTROY shuts the pipes down
// and ends the message loop).
#pragma once

#include "tray/tray_actions.h"

#include <windows.h>

namespace engb::tray {

// What the main window does for popups, dialogs and the proxy refresh; set
// before the window is created.
void SetMainWindowActions(ITrayActions* actions);

// Registers the class and creates the window (never shown); null on failure.
HWND CreateMainWindow();

// The window procedure (for tests that drive it directly).
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace engb::tray
