/*
 * Opens web pages and starts the antivirus interface. Both link routes end in OpenUrl, which
 * checks the link, makes the shell call on a short-lived thread and reads the outcome from that
 * thread's exit code; OpenServiceConfigUrl only chooses the address first.
 */
#include "tray/open_url.h"

#include "common/logging.h"
#include "common/outside/corekit.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "common/win/unique_handle.h"
#include "tray/core/web_link.h"
#include "tray/tray_settings.h"
#include "tray/tray_texts.h"

#include <windows.h>
#include <shellapi.h>

namespace engb::tray {
namespace {

DWORD WINAPI ShellOpen(void* parameter) {
  const auto* url = static_cast<const std::string*>(parameter);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteA(nullptr, "open", url->c_str(), nullptr, nullptr, SW_SHOW));
  // The result is a number, not a real handle: 33 or more gives exit code 0, while 2 (file not
  // found) gives 1.
  return result > 32 ? 0 : 1;
}

}  // namespace

bool OpenUrl(const std::string& url) {
  if (!IsWebLink(url)) {
    LogMessage(kLogRefusedLink, url.c_str());
    return false;
  }
  // The thread receives a pointer to this local, which stays valid because the wait below has no
  // time limit.
  std::string copy = url;
  unique_handle thread(::CreateThread(nullptr, 0, ShellOpen, &copy, 0, nullptr));
  if (!thread) return false;
  ::WaitForSingleObject(thread.get(), INFINITE);
  DWORD code = 1;
  return ::GetExitCodeThread(thread.get(), &code) && code == 0;
}

bool OpenServiceConfigUrl(const char* key) {
  std::string url = TraySetting(kSettingManagementPortalUrl, kDefaultManagementPortalUrl);
  {
    // The inner scope destroys the database object before OpenUrl starts waiting for the shell.
    CPolicyDB db(PolicyAccessCode().c_str(), 1, kPolicyDbBusyMs);
    db.GetServiceConfiguration(url, key, 0);
  }
  return OpenUrl(url);
}

bool LaunchAvUi() {
  const std::wstring program = CFilePaths::GetLocationAvUiExe();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE | HIGH_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  unique_handle thread(process.hThread);
  unique_handle handle(process.hProcess);
  return true;
}

}  // namespace engb::tray
