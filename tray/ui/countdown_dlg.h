// CCountdownDlg: what the restart-or-shutdown dialog and the upgrade prompt
// share. Both are light dialogs (CDlgBaseStyle) with the product name as
// caption, a prompt with the product name and the 60 seconds (control
// 1022), the product's icon (control 2 and the dialog's icons) and the
// seconds left (control 1023), refreshed every 2 seconds. Buttons 1, 6 and
// 7 end the dialog with their id at once; Escape and the close command do
// nothing. Once more than 60 seconds have passed the dialog ends by itself
// with the derived dialog's answer.
//
// The object lives on the caller's stack while Run shows the dialog. Time
// comes from a clock (seconds since 1970), the system's in the program.
#pragma once

#include "tray/ui/dlg_base_style.h"

#include <windows.h>

#include <cstdint>
#include <functional>

namespace engb::tray::ui {

using CountdownClock = std::function<std::int64_t()>;

// The system's time in seconds since 1970 (_time64).
std::int64_t SystemTime();

class CCountdownDlg : public CDlgBaseStyle {
 public:
  // Takes the start time from the clock and runs dialog dialogId of the
  // resource module modally over owner; the dialog's result (-1 when it
  // could not be shown).
  INT_PTR Run(UINT dialogId, HWND owner);

 protected:
  CCountdownDlg(HMODULE resourceModule, LANGID languageId, CountdownClock clock);

  BOOL OnInitDialog(HWND dialog, WPARAM wParam, LPARAM lParam) override;
  INT_PTR OnCommand(HWND dialog, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(HWND dialog, UINT_PTR timerId) override;

 private:
  // The prompt's string in the resource module.
  virtual UINT PromptStringId() const = 0;
  // The result of a countdown that ran out.
  virtual INT_PTR ResultWhenTimeIsUp() const = 0;

  void ShowSecondsLeft(HWND dialog) const;

  CountdownClock m_clock;
  std::int64_t m_startTime = 0;
};

}  // namespace engb::tray::ui
