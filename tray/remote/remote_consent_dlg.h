// CRemoteITUserConsentDlg: asks the logged-on user whether a support
// technician may connect to this computer (dialog 142 of the resource
// module, on the skin "RemoteIT_Consent_bkgnd.bmp").
//
// The dialog shows who asks, the administrator's text and the seconds left
// to answer, counted down from the request's arrival by a one-second timer.
// It ends with kConsentAccepted only when the user allows the connection;
// declining, closing it or the keyboard (Enter, Escape) end it with
// kConsentDeclined, and a time limit that passes without an answer with
// kConsentNoAnswer. The time limit and the administrator's text are read
// from the policy when the dialog opens.
//
// One object per request, on the stack of the UI thread for the duration of
// DoModal.
#pragma once

#include "tray/remote/core/consent.h"
#include "tray/remote/seconds_clock.h"
#include "tray/ui/base_dlg.h"

#include <windows.h>

#include <cstdint>
#include <string>

class CRemoteITUserConsentDlg : public engb::tray::ui::CBaseDlg {
 public:
  // arrival: when the request arrived, in the clock's seconds.
  CRemoteITUserConsentDlg(std::wstring requesterName, std::int64_t arrival, SecondsClock clock = SystemSeconds);
  virtual ~CRemoteITUserConsentDlg() = default;

  // Runs the dialog of resourceModule modally over owner and returns its
  // end code (a ConsentResult), or -1 when it could not be shown.
  INT_PTR DoModal(HMODULE resourceModule, HWND owner);

  // The countdown tick: shows the seconds left, or ends the dialog with
  // kConsentNoAnswer once more than the time limit has passed.
  virtual void OnTimer(HWND dialog);

  // The time limit read from the policy (0 before the dialog opened).
  std::int32_t timeLimit() const { return m_countdown.limit(); }

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog(HWND dialog);
  bool OnCommand(HWND dialog, WORD id);
  void ShowSecondsLeft(HWND dialog);
  void End(HWND dialog, engb::remote::ConsentResult result);

  std::wstring m_szRequesterName;
  std::int64_t m_nArrival;
  engb::remote::ConsentCountdown m_countdown;
  HMODULE m_hResources = nullptr;
  SecondsClock m_clock;
};
