// CAutoUpgradeDlg: the prompt before the client manager upgrades the
// product (pipe message 39), dialog 136 of the resource module. Yes (6) and
// No (7) answer it; left alone it ends with Yes once the time is up.
#pragma once

#include "tray/ui/countdown_dlg.h"

#include <windows.h>

namespace engb::tray::ui {

class CAutoUpgradeDlg final : public CCountdownDlg {
 public:
  CAutoUpgradeDlg(HMODULE resourceModule, LANGID languageId, CountdownClock clock);

 private:
  UINT PromptStringId() const override;
  INT_PTR ResultWhenTimeIsUp() const override { return IDYES; }
};

// Message 39: unless an upgrade prompt is already open (then the request is
// dropped), shows the prompt over owner with the process's resource module.
// True when it ended with Yes: the caller then tells the client manager to
// go ahead.
bool HandleUpgradeRequest(HWND owner, const CountdownClock& clock = SystemTime);

}  // namespace engb::tray::ui
