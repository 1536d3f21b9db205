// Fixed texts and numbers of the countdown dialogs (restart or shutdown, the
// upgrade prompt), the about box and the online-backup dialog: the
// countdown's timer, the about box's texts, the verb that starts the backup
// program and the log texts of the online-backup dialog.
#pragma once

#include <windows.h>

namespace engb::tray::ui {

// The countdown dialogs refresh the seconds left with this timer.
inline constexpr UINT_PTR kCountdownTimerId = 123;
inline constexpr UINT kCountdownTimerMs = 2000;

// The about box: the version line (at most 80 characters) and the company
// name shown when the policy configures none.
inline constexpr wchar_t kAboutVersionFormat[] = L"Version: %d.%d.%d";
inline constexpr int kAboutVersionChars = 80;
inline constexpr wchar_t kDefaultCompanyName[] = L"QUENVAR Software";

inline constexpr wchar_t kShellVerbOpen[] = L"open";

// Log texts of the online-backup dialog.
inline constexpr char kLogBackupDeviceCount[] = "listDeviceBackupDetails size = %d";
inline constexpr char kLogBackupItemData[] = "CB_SETITEMDATA device_id = %d";
inline constexpr char kLogBackupSelectedDevice[] = "m_nSelectedDeviceId = %d";
inline constexpr char kLogBackupLaunch[] = "nSelectedDeviceId = %d, nCurrentDeviceID=%d";
inline constexpr char kLogBackupDialogMissing[] = "CloseDlgOpenOnlineBackup pointer is invalid!!!!!!!!!!";
inline constexpr char kLogBackupDialogClosing[] = "Closing DlgOpenOnlineBackup!!!!";

}  // namespace engb::tray::ui
