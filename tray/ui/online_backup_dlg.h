// The online-backup dialog, dialog 145 of the resource module on the skin
// "Open_OLB.bmp": the user picks one of the account's backed-up devices
// (this computer named and preselected) and enters the backup account's
// password. A password that checks out starts the backup program for that
// device (LaunchOnlineBackupUi) and ends the dialog with IDOK; a wrong one
// shows the warning icon and the wrong-password text until the user types
// again; a check that cannot be made shows the check-failed text. Cancel,
// Escape and the close button end it with IDCANCEL.
//
// The password is read into one buffer of the dialog, which is wiped right
// after the check; it is never logged.
//
// The state is made for each showing and passed as the dialog's lParam
// (online_backup_ui.h runs the dialog and frees the state afterwards).
#pragma once

#include "common/win/unique_handle.h"
#include "tray/ui/base_dlg.h"

#include <windows.h>

namespace engb::tray::ui {

struct OnlineBackupDialog {
  explicit OnlineBackupDialog(HMODULE module) : resourceModule(module) {}

  CBaseDlg skin;
  HWND dialog = nullptr;  // set at initialisation, cleared when the dialog ends
  HWND window = nullptr;  // the dialog's window, until it is destroyed
  HMODULE resourceModule = nullptr;
  HWND passwordBox = nullptr;               // control 1003
  WNDPROC previousPasswordProc = nullptr;   // set while control 1003 is subclassed
  int selectedDeviceId = -1;                // -1 until a device is chosen
  unique_hicon warningIcon;                 // icon 146, shown by control 1031
};

// The dialog procedure; lParam of WM_INITDIALOG is the state.
INT_PTR CALLBACK OnlineBackupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// From outside the dialog: ends it with IDCANCEL when it is still open, and
// detaches the state from a window that still exists, so that the state can
// be freed at once.
void EndOnlineBackupDialog(OnlineBackupDialog& state);

}  // namespace engb::tray::ui
