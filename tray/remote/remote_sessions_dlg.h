// CRemoteSessionsDlg: the remote-support dialog of the tray menu (dialog
// 153 of the resource module, on the skin "Remote_IT.bmp").
//
// It shows this device's display texts from the policy, a switch that
// allows or forbids remote connections, and the list of remote-support
// sessions open on the device with their names, start times and durations.
// The list is built when the dialog opens and again every 10 seconds (the
// reporting interface names the sessions, the web API says which are still
// active). Each change of the switch is posted to the owner window (the
// tray's main window) as WM_USER+3 with wParam 1 (allowed) or 0, once per
// change.
//
// The object holds the reporting interface and its library from the first
// refresh until it is closed or destroyed. RunRemoteSessionsDialog keeps at
// most one dialog open.
#pragma once

#include "tray/remote/reporting_connection.h"
#include "tray/remote/seconds_clock.h"
#include "tray/ui/base_dlg.h"

#include <windows.h>

class CRemoteSessionsDlg {
 public:
  explicit CRemoteSessionsDlg(SecondsClock clock = SystemSeconds);
  ~CRemoteSessionsDlg() = default;
  CRemoteSessionsDlg(const CRemoteSessionsDlg&) = delete;
  CRemoteSessionsDlg& operator=(const CRemoteSessionsDlg&) = delete;

  // Runs the dialog of resourceModule modally over owner; IDCANCEL when it
  // was closed, -1 when it could not be shown.
  INT_PTR DoModal(HMODULE resourceModule, HWND owner);

  // Ends the dialog while it shows and lets go of the reporting interface.
  void Close();

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog(HWND dialog);
  void ShowThisDevice(HWND dialog);
  void AddColumns(HWND list) const;
  void RefreshList(HWND dialog);
  bool OnCommand(HWND dialog, WPARAM wParam);
  void End(HWND dialog);

  engb::tray::ui::CBaseDlg m_skin;
  CReportingConnection m_reporting;
  bool m_bAllowRemote = false;  // the switch as last reported
  bool m_bEnded = false;
  HWND m_hDialog = nullptr;
  HWND m_hOwner = nullptr;
  HMODULE m_hResources = nullptr;
  SecondsClock m_clock;
};

// Menu command 1131: ends a session dialog that is still open, then shows a
// fresh one over owner, and frees it when it ends.
void RunRemoteSessionsDialog(HMODULE resourceModule, HWND owner);
