// CAboutDlg: the about box of the tray menu (command 104), dialog 152 of the
// resource module on the skin "traynote_about_bkg_nt.bmp": the program's
// version, the copyright line with the company name (the policy's, or
// "QUENVAR Software"), OK and the close button.
//
// One static instance serves every showing; ShowAbout shows at most one box
// at a time. The skin's resources are released when the box ends, or when
// the instance is destroyed at exit.
#pragma once

#include "tray/ui/base_dlg.h"

#include <windows.h>

namespace engb::tray::ui {

class CAboutDlg {
 public:
  CAboutDlg() = default;
  virtual ~CAboutDlg();
  CAboutDlg(const CAboutDlg&) = delete;
  CAboutDlg& operator=(const CAboutDlg&) = delete;

  // The dialog procedure; lParam of WM_INITDIALOG is the object.
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void OnInitDialog(HWND dialog);
  void End(HWND dialog);

  CBaseDlg m_skin;
};

// Command 104: unless the about box is open, shows it over owner and returns
// when it has been closed.
void ShowAbout(HWND owner);

}  // namespace engb::tray::ui
