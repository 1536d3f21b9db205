/*
 * Turns the facts into a plan without touching a real menu: a submenu index, insertions tied to
 * existing command ids, and a separator flag.
 */
#include "tray/core/menu_plan.h"

#include "common/outside/uitext.h"
#include "tray/core/tray_commands.h"

namespace engb::tray {

MenuPlan PlanTrayMenu(const MenuFacts& facts) {
  MenuPlan plan;
  // Antivirus alone gives 1, the second service alone 2, both 3 and neither 0.
  plan.submenu = facts.antivirus ? (facts.secondService ? 3 : 1) : (facts.secondService ? 2 : 0);
  // Items with the same anchor keep this push order when each goes directly in front of it:
  // Reauthenticate, then Clear Cache.
  auto insert = [&plan](unsigned before, unsigned command, unsigned stringId, const wchar_t* text) {
    plan.insertions.push_back({before, command, stringId, text});
  };
  if (facts.supportInformation)
    insert(kCmdLicenceAgreement, kCmdSupportInformation, IDS_MENU_SUPPORT_INFORMATION, L"Support Information...");
  if (facts.remoteSupport)
    insert(kCmdLicenceAgreement, kCmdRemoteControl, IDS_MENU_REMOTE_CONTROL, L"Open ZELTO Remote Control...");
  if (facts.onlineBackup)
    insert(kCmdLicenceAgreement, kCmdCloudBackup, IDS_MENU_CLOUD_BACKUP, L"Open Cloud Backup...");
  if (facts.ctrlHeld) {
    insert(kCmdAbout, kCmdReauthenticate, IDS_MENU_REAUTHENTICATE, L"Reauthenticate");
    insert(kCmdAbout, kCmdClearCache, IDS_MENU_CLEAR_CACHE, L"Clear Cache");
    insert(kCmdAbout, kCmdShowLog, IDS_MENU_LOG, L"Log...");
    insert(kCmdAbout, kCmdDeviceDetection, IDS_MENU_DEVICE_DETECTION, L"Perform Device Detection");
  }
  if (facts.networkNotInUse)
    insert(kCmdAbout, kCmdUseCurrentNetwork, IDS_MENU_USE_CURRENT_NETWORK, L"Use Current Network");
  // True when at least one item was planned in front of About.
  plan.separatorBeforeAbout = facts.ctrlHeld || facts.networkNotInUse;
  return plan;
}

}  // namespace engb::tray
