/*
 * Shows the consent prompt and turns a command or the passing of time into one end code.
 * DialogProc finds the object through the window's user data and forwards timer and command
 * messages to it; OnTimer and OnCommand both finish through End. The countdown is made with a
 * limit of 0 and gets the policy's limit in OnInitDialog, before the timer is started. Messages
 * not settled here go to HandleMessage.
 */
#include "tray/remote/remote_consent_dlg.h"

#include "common/brand_info.h"
#include "common/formatted_string.h"
#include "common/outside/rulestore.h"
#include "common/outside/uitext.h"
#include "common/policy_access.h"
#include "tray/remote/remote_ui_constants.h"
#include "tray/ui/center_on_desktop.h"
#include "tray/ui/ui_constants.h"

#include <string>
#include <utility>

using namespace engb::remote;

namespace {

// The request with the administrator's text: room for a long text.
constexpr DWORD kMessageChars = 4096;

}  // namespace

CRemoteITUserConsentDlg::CRemoteITUserConsentDlg(std::wstring requesterName, std::int64_t arrival, SecondsClock clock)
    : m_szRequesterName(std::move(requesterName)),
      m_nArrival(arrival),
      m_countdown(arrival, 0),
      m_clock(clock ? std::move(clock) : SecondsClock(SystemSeconds)) {}

// m_hResources is set before the call, because OnInitDialog loads the message text from it while
// DialogBoxParamW is still running. The object's address travels along and arrives as the lParam
// of WM_INITDIALOG.
INT_PTR CRemoteITUserConsentDlg::DoModal(HMODULE resourceModule, HWND owner) {
  m_hResources = resourceModule;
  return ::DialogBoxParamW(resourceModule, MAKEINTRESOURCEW(IDD_REMOTE_CONSENT), owner, &DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

void CRemoteITUserConsentDlg::OnInitDialog(HWND dialog) {
  engb::tray::ui::CenterOnDesktop(dialog);
  SetDialogSkin(dialog, engb::tray::ui::kSkinRemoteConsent);
  SetCloseButtonImage(dialog);
  ::SetWindowTextW(dialog, GetBrandName());

  CRemoteControlSetting setting;
  {
    // The inner block destroys the database object once the setting is read, so it is not held
    // while the dialog is up.
    CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
    db.GetRemoteControlSetting(setting);
  }
  // Counts from the arrival and not from now, so time that passed before the dialog opened is
  // already used up.
  m_countdown = ConsentCountdown(m_nArrival, setting.GetTimeLimitSeconds());
  const wchar_t* text = setting.GetText() != nullptr ? setting.GetText() : kConsentNoText;
  wchar_t message[kMessageChars] = L"";
  // When the text cannot be loaded, the control keeps what the dialog template gave it.
  if (LoadFormattedString(message, kMessageChars, m_hResources, IDS_REMOTE_CONSENT, m_szRequesterName.c_str(),
                          static_cast<int>(m_countdown.limit()), text)) {
    ::SetDlgItemTextW(dialog, IDC_CONSENT_MESSAGE, message);
  }

  if (CreateFonts(dialog, kHeadingPoints, kTextPoints)) {
    UseHeadingFont(dialog, {IDC_CONSENT_HEADING});
    UseTextFont(dialog, {IDC_CONSENT_MESSAGE, IDC_CONSENT_SECONDS, IDC_CONSENT_SECONDS_UNIT,
                         IDC_CONSENT_SECONDS_LABEL});
  }
  ::SetTimer(dialog, kConsentTimerId, kConsentTickMs, nullptr);
  ShowSecondsLeft(dialog);
  SubclassButtons(dialog);
}

void CRemoteITUserConsentDlg::ShowSecondsLeft(HWND dialog) {
  ::SetDlgItemTextW(dialog, IDC_CONSENT_SECONDS, std::to_wstring(m_countdown.Remaining(m_clock())).c_str());
}

void CRemoteITUserConsentDlg::OnTimer(HWND dialog) {
  // The clock is read on each tick instead of counting ticks, so late or merged timer messages do
  // not stretch the time limit.
  if (m_countdown.Expired(m_clock())) {
    End(dialog, kConsentNoAnswer);
  } else {
    ShowSecondsLeft(dialog);
  }
}

bool CRemoteITUserConsentDlg::OnCommand(HWND dialog, WORD id) {
  switch (id) {
    case IDOK:
    case IDC_CONSENT_ALLOW:
      End(dialog, kConsentAccepted);
      return true;
    case IDCANCEL:
    case IDC_CONSENT_DECLINE:
    case IDC_SKIN_CLOSE:
      End(dialog, kConsentDeclined);
      return true;
    default:
      return false;
  }
}

void CRemoteITUserConsentDlg::End(HWND dialog, ConsentResult result) {
  ::KillTimer(dialog, kConsentTimerId);
  ::EndDialog(dialog, result);
  // EndDialog only marks the dialog as ended and returns; the window is destroyed after the dialog
  // procedure has finished.
  ReleaseResources();
}

INT_PTR CALLBACK CRemoteITUserConsentDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The pointer is stored before OnInitDialog runs, because the calls made there can send messages
  // back through this procedure.
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    reinterpret_cast<CRemoteITUserConsentDlg*>(lParam)->OnInitDialog(dialog);
    return TRUE;
  }
  auto* self = reinterpret_cast<CRemoteITUserConsentDlg*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is stored yet.
  if (self == nullptr) return 0;
  switch (message) {
    case WM_TIMER:
      self->OnTimer(dialog);
      break;
    case WM_COMMAND:
      if (self->OnCommand(dialog, LOWORD(wParam))) return TRUE;
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // For these messages the dialog procedure returns the brush itself, not TRUE or FALSE.
      return self->WhiteTextOnSkin(dialog, message, wParam, lParam);
    default:
      break;
  }
  return self->HandleMessage(dialog, message, wParam, lParam);
}
