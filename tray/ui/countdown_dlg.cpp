/*
 * Runs a modal prompt that closes on a button or when its time is up. Run notes the start time,
 * OnInitDialog fills in the texts and starts the timer, and each tick compares the clock with that
 * start, so late or lost ticks do not lengthen the countdown. The derived class supplies the
 * prompt's string and the answer for a timeout.
 */
#include "tray/ui/countdown_dlg.h"

#include "common/brand_info.h"
#include "common/formatted_string.h"
#include "common/outside/corekit.h"
#include "common/outside/uitext.h"
#include "tray/ui/core/countdown.h"
#include "tray/ui/dialog_texts.h"
#include "tray/ui/picture_ctrl.h"

#include <ctime>
#include <string>
#include <utility>

namespace engb::tray::ui {
namespace {

constexpr DWORD kPromptChars = 2048;

}  // namespace

std::int64_t SystemTime() { return _time64(nullptr); }

CCountdownDlg::CCountdownDlg(HMODULE resourceModule, LANGID languageId, CountdownClock clock)
    : CDlgBaseStyle(resourceModule, languageId), m_clock(std::move(clock)) {}

INT_PTR CCountdownDlg::Run(UINT dialogId, HWND owner) {
  // Has to come before DoModal, since OnInitDialog already shows the seconds left from it.
  m_startTime = m_clock();
  return DoModal(dialogId, owner);
}

BOOL CCountdownDlg::OnInitDialog(HWND dialog, WPARAM, LPARAM) {
  ::SetWindowTextW(dialog, GetBrandName());

  wchar_t prompt[kPromptChars] = L"";
  if (!LoadFormattedString(prompt, kPromptChars, resourceModule(), PromptStringId(), GetBrandName(),
                           static_cast<int>(kCountdownSeconds))) {
    // Discards whatever a failed load left in the buffer, so the message control is blank.
    prompt[0] = L'\0';
  }
  ::SetDlgItemTextW(dialog, IDC_COUNTDOWN_MESSAGE, prompt);

  const std::wstring icon = CFilePaths::GetLocationDesktopIconFile();
  LoadIconPicture(icon.c_str(), ::GetDlgItem(dialog, IDC_COUNTDOWN_ICON));
  SetDialogIcons(dialog, icon.c_str());

  ::SetTimer(dialog, kCountdownTimerId, kCountdownTimerMs, nullptr);
  // The first tick comes only after 2 seconds, so the number is shown once here.
  ShowSecondsLeft(dialog);
  return TRUE;
}

INT_PTR CCountdownDlg::OnCommand(HWND dialog, WPARAM wParam, LPARAM) {
  const WORD id = LOWORD(wParam);
  if (id != IDOK && id != IDYES && id != IDNO) return FALSE;
  ::EndDialog(dialog, id);
  return TRUE;
}

void CCountdownDlg::OnTimer(HWND dialog, UINT_PTR timerId) {
  if (timerId != kCountdownTimerId) return;
  // At 60 seconds the dialog still shows 0; with ticks 2 seconds apart it ends at about 62.
  if (CountdownOver(m_startTime, m_clock())) {
    ::EndDialog(dialog, ResultWhenTimeIsUp());
    return;
  }
  ShowSecondsLeft(dialog);
}

void CCountdownDlg::ShowSecondsLeft(HWND dialog) const {
  const std::wstring seconds = std::to_wstring(SecondsLeft(m_startTime, m_clock()));
  ::SetDlgItemTextW(dialog, IDC_COUNTDOWN_SECONDS, seconds.c_str());
}

}  // namespace engb::tray::ui
