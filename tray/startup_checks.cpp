/*
 * Runs the tray's startup checks over the policy database, the registry and the client manager's
 * pipe. RunStartupChecks has the browser path checked against the database, takes the installer's
 * notice, and closes the database before it starts the proxy refresh and the network question. The
 * browser path needs two registry steps: the user's http choice names a class, and that class
 * names the open command. The notice is shown once because reading it also deletes the key that
 * held it.
 */
#include "tray/startup_checks.h"

#include "common/install_locations.h"
#include "common/outside/corekit.h"
#include "common/outside/rulestore.h"
#include "common/outside/uitext.h"
#include "common/policy_access.h"
#include "common/win/registry.h"
#include "common/win/text_convert.h"
#include "tray/core/browser_command.h"
#include "tray/tray_ipc.h"

#include <windows.h>

namespace engb::tray {
namespace {

constexpr wchar_t kUserChoiceKey[] =
    L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";
constexpr wchar_t kValueProgid[] = L"Progid";
constexpr wchar_t kValueInstallNotice[] = L"JI";
constexpr DWORD kProgidBytes = 260 * sizeof(wchar_t);
constexpr DWORD kCommandBytes = 2048 * sizeof(wchar_t);
constexpr DWORD kUserNameChars = 128;

void CheckLoginDetails(CPolicyDB& db) {
  const auto browser = FindDefaultBrowser();
  if (!browser) return;
  wchar_t user[kUserNameChars] = L"";
  DWORD chars = kUserNameChars;
  ::GetUserNameW(user, &chars);
  const std::string path = Utf8FromWide(*browser);
  // A true result ends the check; otherwise the details go to the client manager, and without its
  // pipe nothing is sent.
  if (db.CheckLoginDetails(user, path.c_str())) return;
  if (HasClientManagerPipe()) SendUserLoginDetails(user, path);
}

// Reads and removes the user's copy of the product key; the notice to show.
unsigned TakeInstallNotice() {
  const wchar_t* path = GetProductRegistryKey();
  unsigned long value = 0;
  {
    // This scope closes the key before the delete below. If the key cannot be opened with full
    // access, the function stops without deleting; if just the value is missing, the key is still
    // deleted and the notice is 0.
    unique_hkey key;
    if (OpenKey(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    if (const auto flag = QueryDword(key.get(), kValueInstallNotice)) value = *flag;
  }
  CRegistryTolvane registry;
  registry.m_hKey = nullptr;
  registry.RecurseDeleteKey(HKEY_CURRENT_USER, nullptr, path);
  return NoticeForInstallFlag(value);
}

}  // namespace

std::optional<std::wstring> FindDefaultBrowser() {
  unique_hkey choice;
  if (OpenKey(HKEY_CURRENT_USER, kUserChoiceKey, KEY_READ, &choice) != ERROR_SUCCESS) return std::nullopt;
  const auto progid = QueryString(choice.get(), kValueProgid, kProgidBytes);
  if (!progid || progid->empty()) return std::nullopt;
  // A Progid of "Foo" leads to Foo\shell\open\command, whose unnamed default value is read as the
  // command line.
  const std::wstring commandKey = *progid + L"\\shell\\open\\command";
  unique_hkey command;
  if (OpenKey(HKEY_CLASSES_ROOT, commandKey.c_str(), KEY_READ, &command) != ERROR_SUCCESS) return std::nullopt;
  auto text = QueryString(command.get(), nullptr, kCommandBytes);
  if (!text) return std::nullopt;
  if (!text->empty()) ::CharLowerBuffW(text->data(), static_cast<DWORD>(text->size()));
  return BrowserPathFromCommand(*text);
}

unsigned NoticeForInstallFlag(unsigned long value) {
  switch (value) {
    case 1:
      return IDS_NOTICE_INSTALLED;
    case 2:
      return IDS_NOTICE_UPDATED;
    default:
      return 0;
  }
}

void RunStartupChecks(IServiceActions& actions) {
  unsigned notice = 0;
  {
    CPolicyDB db(PolicyAccessCode().c_str(), 1, kPolicyDbBusyMs);
    CheckLoginDetails(db);
    notice = TakeInstallNotice();
    if (notice != 0) actions.ShowStringNotice(notice);
    db.CloseDB();
  }
  actions.RefreshProxy();
  if (!IsCurrentNetworkInUse()) SendTrayCommand(ID_USE_CURRENT_NETWORK);
}

}  // namespace engb::tray
