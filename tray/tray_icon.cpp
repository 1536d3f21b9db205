/*
 * Builds the tray icon and the menu it shows. Each time a menu is prepared, the facts about
 * installed services, program files, the Ctrl key and the network are read anew, PlanTrayMenu
 * turns them into a plan, and the plan is applied to the chosen submenu. The icon's file path is
 * the one thing kept between calls.
 */
#include "tray/tray_icon.h"

#include "common/brand_info.h"
#include "common/install_locations.h"
#include "common/outside/corekit.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "common/resource_module.h"
#include "tray/core/tooltip_text.h"
#include "tray/core/tray_commands.h"
#include "tray/tray_ipc.h"

#include <string>

namespace {

constexpr int kMenuTextChars = 128;

// Trailing backslashes are cut before the test, so a path made only of backslashes ends up empty
// and counts as absent.
bool ProgramPresent(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return !path.empty() && FileExists(path.c_str());
}

// Needs both the policy database's entry and the program file; either one alone gives false.
bool AntivirusInstalled(CPolicyDB& db) {
  return db.IsServiceInstalled(kServiceAntivirus) && ProgramPresent(CFilePaths::GetLocationAvUiExe());
}

}  // namespace

engb::tray::MenuFacts CTrayIcon::ReadMenuFacts() {
  engb::tray::MenuFacts facts;
  {
    // The block ends the database object before the client manager is asked below, so the database
    // is not held open while a pipe request waits for its reply.
    CPolicyDB db(engb::PolicyAccessCode().c_str(), 1, engb::kPolicyDbBusyMs);
    facts.antivirus = AntivirusInstalled(db);
    facts.secondService =
        db.IsServiceInstalled(kServiceTraySecond) || db.IsServiceInstalled(kServiceTraySecondAlt);
    facts.remoteSupport = db.IsServiceInstalled(kServiceRemoteSupport);
    facts.onlineBackup = db.IsServiceInstalled(kServiceOnlineBackup) &&
                         ProgramPresent(CFilePaths::GetLocationOnlineBackupUIExe());
    facts.supportInformation = db.IsSupportDisplaySettingsAvailable();
    db.CloseDB();
  }
  // The high bit tells whether the key is down at this moment; the low bit is masked out.
  facts.ctrlHeld = (::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  facts.networkNotInUse = !IsCurrentNetworkInUse();
  return facts;
}

HMENU CTrayIcon::PrepareMenu(HMENU menu) {
  const engb::tray::MenuPlan plan = engb::tray::PlanTrayMenu(ReadMenuFacts());
  // The submenu belongs to menu and goes when menu is destroyed, so the caller must not destroy it
  // separately.
  const HMENU popup = ::GetSubMenu(menu, plan.submenu);
  if (popup == nullptr) return nullptr;
  // Each item goes directly above the command named in before, so items sharing one anchor keep
  // the plan's order: A and then B inserted before X give A, B, X.
  for (const engb::tray::MenuInsertion& item : plan.insertions) {
    wchar_t text[kMenuTextChars] = L"";
    if (::LoadStringW(menuInstance(), item.stringId, text, kMenuTextChars) <= 0) {
      wcsncpy_s(text, item.fallbackText, _TRUNCATE);
    }
    ::InsertMenuW(popup, item.before, MF_BYCOMMAND | MF_STRING, item.command, text);
  }
  // Added after the other insertions, so it also lands below any item that was placed before
  // About.
  if (plan.separatorBeforeAbout) ::InsertMenuW(popup, engb::tray::kCmdAbout, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
  return popup;
}

// Without the antivirus the result is -1 as a UINT, not a command; otherwise the base class
// chooses from popup.
UINT CTrayIcon::GetDefaultCommand(HMENU popup) {
  bool antivirus = false;
  {
    CPolicyDB db(engb::PolicyAccessCode().c_str(), 1, engb::kPolicyDbBusyMs);
    antivirus = AntivirusInstalled(db);
    db.CloseDB();
  }
  return antivirus ? CSystemTray::GetDefaultCommand(popup) : static_cast<UINT>(-1);
}

bool CTrayIcon::CreateTrayIcon(HWND owner) {
  // Looked up once and kept for later calls; an empty result is looked up again next time.
  if (iconPath_.empty()) iconPath_ = CFilePaths::GetLocationDesktopIconFile();
  engb::unique_hicon icon(static_cast<HICON>(
      ::LoadImageW(nullptr, iconPath_.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE)));
  if (!icon) return false;
  const std::wstring brand = GetBrandName();
  // wchar_t and char16_t are both 16 bits wide on Windows, so the casts here and below only change
  // the type and convert no text.
  const std::u16string tooltip =
      engb::tray::TooltipText(std::u16string_view(reinterpret_cast<const char16_t*>(brand.c_str()), brand.size()));
  const std::wstring tip(reinterpret_cast<const wchar_t*>(tooltip.c_str()), tooltip.size());
  return Create(engb::GetResourceModule(), owner, tip.c_str(), icon.get());
}

CTrayIcon& TrayIcon() {
  static CTrayIcon icon;
  return icon;
}
