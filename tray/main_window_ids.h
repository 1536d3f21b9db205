// The tray application's main window and the names it is known by: its
// class, the single-instance mutex, the messages other windows and threads
// send it, its timers, and the antivirus tray it talks to on the command
// line.
#pragma once

#include <windows.h>

namespace engb::tray {

inline constexpr wchar_t kMainWindowClass[] = L"_TLVN_TRAY_";  // class name and title
inline constexpr wchar_t kInstanceMutexName[] = L"Local\\TolvaneTrayApp.0";
inline constexpr wchar_t kTaskbarCreatedMessage[] = L"TaskbarCreated";

// The antivirus product's tray window and the message that hides its icon.
inline constexpr wchar_t kAvTrayClass[] = L"0c4e8b13-7d25-4a96-b1f0-e3a5d2697c4b";
inline constexpr wchar_t kAvTrayTitle[] = L"ZeltoTrayMainWnd";
inline constexpr UINT kAvTrayHideIconMessage = 0x80C8;

enum MainWindowMessage : UINT {
  kMsgQueuedPipeMessage = WM_USER + 1,         // a one-way pipe message is queued: ProcessQueuedMessage
  kMsgSetAllowRemoteConnection = WM_USER + 3,  // wParam: 1 allowed, 0 not
  kMsgForwardTrayRequest = WM_USER + 89,       // wParam, lParam forwarded to the client manager
  kMsgIsOnlineBackupAllowed = WM_USER + 90,    // lParam: user name (wide text)
  kMsgTrayIcon = WM_APP + 10,                  // notifications of the tray icon
};

enum MainWindowTimer : UINT_PTR {
  kTimerStartupChecks = 1,
  kTimerProxyRefresh = 4,
};

inline constexpr UINT kStartupChecksDelayMs = 2000;
inline constexpr UINT kProxyRefreshIntervalMs = 600000;
// A window or tray icon that cannot be created is tried once more after this.
inline constexpr DWORD kCreateRetryDelayMs = 5000;

}  // namespace engb::tray
