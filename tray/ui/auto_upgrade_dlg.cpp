/*
 * Asks the user about an upgrade with a countdown dialog and returns true only for IDYES.
 * CCountdownDlg does the work; the class here supplies the prompt text.
 */
#include "tray/ui/auto_upgrade_dlg.h"

#include "common/localized_resources.h"
#include "common/outside/uitext.h"
#include "common/resource_module.h"

#include <utility>

namespace engb::tray::ui {
namespace {

bool g_upgradeDialogOpen = false;

}  // namespace

CAutoUpgradeDlg::CAutoUpgradeDlg(HMODULE resourceModule, LANGID languageId, CountdownClock clock)
    : CCountdownDlg(resourceModule, languageId, std::move(clock)) {}

UINT CAutoUpgradeDlg::PromptStringId() const { return IDS_UPGRADE_PROMPT; }

bool HandleUpgradeRequest(HWND owner, const CountdownClock& clock) {
  // A request that arrives before Run returns gets false at once, the same result as an answer
  // other than yes.
  if (g_upgradeDialogOpen) return false;
  g_upgradeDialogOpen = true;
  CAutoUpgradeDlg dialog(GetResourceModule(), GetUiLanguageId(), clock);
  const INT_PTR result = dialog.Run(IDD_UPGRADE_PROMPT, owner);
  g_upgradeDialogOpen = false;
  return result == IDYES;
}

}  // namespace engb::tray::ui
