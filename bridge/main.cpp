// Engbridge: the bridge service, its installer and controller, and a console
// host for the same service code. The first argument picks the action (see
// ActionLetter).
#include "bridge/core/action_letter.h"
#include "bridge/internal_request_client.h"
#include "bridge/service.h"
#include "bridge/service_messages.h"
#include "common/brand_info.h"
#include "common/logging.h"

#include <string>

extern const char kLogProgramTag[] = "EBG > ";

using namespace engb::bridge;

namespace {

// The brand block is mapped before the entry point runs.
const bool g_brandMapped = InitBrandInfo();

void WINAPI ServiceMainEntry(DWORD, LPWSTR*) {
  CService service;
  service.ServiceMain(kServiceName, nullptr);
}

int RunInConsole() {
  CService service;
  if (service.OnInitialize()) service.Run(0);
  return 0;
}

int Install(int argc, wchar_t** argv) {
  CServiceControlManager manager(kServiceName);
  std::wstring display = argc >= 3 ? std::wstring(argv[2]) : std::wstring(GetBrandName()) + kDefaultDisplaySuffix;
  if (display.empty()) display = kFallbackDisplayName;
  if (!manager.Install(display.c_str(), display.c_str(), nullptr, true, false)) {
    LogMessage("Error in installing the service");
  }
  { CService unused; }
  return 1;
}

int Control(wchar_t letter) {
  CServiceControlManager manager(kServiceName);
  switch (letter) {
    case L'e':
      if (!manager.StopService()) LogMessage("Error in stopping the service");
      break;
    case L's':
      if (!manager.StartServiceW(0, nullptr)) LogMessage("Error in starting the service");
      break;
    case L'u':
      if (!manager.Uninstall()) LogMessage("Error in uninstalling the service");
      break;
    default:
      break;
  }
  return 1;
}

int RunDispatcher() {
  wchar_t name[] = L"Engbridge";
  SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMainEntry}, {nullptr, nullptr}};
  if (!::StartServiceCtrlDispatcherW(table)) LogMessage("Error in StartServiceCtrlDispatcher()");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  (void)g_brandMapped;
  switch (const wchar_t letter = ActionLetter(argc, argv)) {
    case L'd':
      return RunInConsole();
    case L'e':
    case L's':
    case L'u':
      return Control(letter);
    case L'i':
      return Install(argc, argv);
    case L'x':
      return ProcessInternalRequest(argc, argv);
    case L'a':
      // Started in a user's session at logon; nothing to do there.
      return 0;
    default:
      return RunDispatcher();
  }
}
