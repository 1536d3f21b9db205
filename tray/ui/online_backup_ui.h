// Opening the online backup from the tray menu (command 1133): the dialog of
// online_backup_dlg.h, and the backup program it starts.
//
// Process-wide: the state of the one online-backup dialog (while it is
// shown) and the process handle of the backup program started last. While
// that program runs, the menu command shows string 331 instead of the
// dialog. All of it runs on the user-interface thread.
#pragma once

#include "tray/ui/online_backup_dlg.h"

#include <windows.h>

namespace engb::tray::ui {

// Command 1133: closes a dialog that is still open; shows string 331 in the
// skinned message dialog when the backup program started earlier still
// runs; otherwise shows the online-backup dialog over owner and frees its
// state when it has ended.
void ShowCloudBackup(HWND owner);

// Ends and frees the online-backup dialog's state (logged); with
// closeProcessHandle also forgets the backup program started last.
void CloseOnlineBackupDialog(bool closeProcessHandle);

// Starts the backup program (the utility library's online-backup UI path)
// with ShellExecuteExW, the program path and its parameters kept apart: the
// chosen device's parameters from the policy database, and " -nobackup"
// unless the chosen device is this computer and online backup is enabled.
// On success the new process replaces the one remembered. True when it
// started.
bool LaunchOnlineBackupUi(const OnlineBackupDialog& state);

// This computer's device id, -1 when it is not known.
int ThisDeviceId();

}  // namespace engb::tray::ui
