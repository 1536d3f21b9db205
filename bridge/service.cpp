/*
 * Runs the service around one message loop. OnInitialize loads the modules and must come before
 * Run, which builds the window, authentication instance, reporting and server, then dispatches
 * messages until the loop ends and Teardown releases everything. Messages pass through OnMessage
 * to Dispatch, and expired timers go on to OnTimer. OnStop works from outside the loop: it sets
 * m_bStopping, asks the window to close and waits for the named event that Teardown signals.
 */
#include "bridge/service.h"

#include "bridge/avcontrol/engine_event_alerts.h"
#include "bridge/avcontrol/launch_process.h"
#include "bridge/avcontrol/management_commands.h"
#include "bridge/legacy_cleanup.h"
#include "bridge/channel/client_check.h"
#include "bridge/channel/outgoing_client.h"
#include "bridge/service_messages.h"
#include "bridge/window_timers.h"
#include "common/brand_info.h"
#include "common/install_locations.h"
#include "common/localized_resources.h"
#include "common/logging.h"
#include "common/proxy_config.h"
#include "common/resource_module.h"
#include "common/win/module_path.h"
#include "common/win/proc_address.h"

#include <objbase.h>
#include <winsock2.h>

#include <cstring>
#include <exception>

using namespace engb::bridge;

namespace {

constexpr DWORD kStopWaitMs = 20000;
constexpr UINT kShieldChangeDelaySeconds = 300;
constexpr DWORD kSessionLogon = 5;  // WTS_SESSION_LOGON

}  // namespace

CService::CService() = default;

CService::~CService() {
  ::WSACleanup();
  m_alertEvents.ClearRuleTimers();
  m_alertEvents.Stop();
  m_hRegistrationMutex.reset();
  // Teardown clears m_hWnd, so this applies only if the window outlived the run. Clearing it here
  // keeps the CWindow destructor from posting a second time.
  if (m_hWnd != nullptr) {
    ::PostMessageW(m_hWnd, WM_DESTROY, 0, 0);
    m_hWnd = nullptr;
  }
}

bool CService::OnInitialize() {
  ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                         nullptr, EOAC_NONE, nullptr);
  WSADATA wsa{};
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) == 0 && wsa.wVersion != MAKEWORD(2, 2)) ::WSACleanup();
  Register();

  m_hCorekit.reset(::LoadLibraryW((GetInstallDirectory() + L"Corekit.dll").c_str()));
  if (!m_hCorekit) {
    LogMessage("Unable to load Corekit.dll");
    return false;
  }
  // A failed load is not reported here; Run tests both module handles and refuses to start without
  // them.
  m_hPassgate.reset(::LoadLibraryW(CFilePaths::GetLocationPassgate().c_str()));
  return true;
}

void CService::OnUninitialize() {
  m_hPassgate.reset();
  m_hCorekit.reset();
  engb::FreeResourceModule();
  ::CoUninitialize();
}

bool CService::Run(int) {
  if (!m_hCorekit || !m_hPassgate) return false;
  // The event's existence marks a running instance. CreateEventW also succeeds when the name is
  // taken, so only the last error tells a second instance apart, and it has to be read before
  // another API call replaces it.
  engb::unique_handle serviceEvent(::CreateEventW(nullptr, FALSE, FALSE, kServiceEventName));
  if (!serviceEvent || ::GetLastError() == ERROR_ALREADY_EXISTS) return false;

  // The service runs on without its texts.
  wchar_t resourcePath[engb::kPathChars] = L"";
  engb::SetResourceModule(LoadLocalizedResources(resourcePath));

  if (!CreateHiddenWindow(kServiceWindowName)) {
    LogMessage("Failed to create app window");
    return Teardown(std::move(serviceEvent), false);
  }
  // Published before the stop request is tested; the other way round, a stop arriving between the
  // two steps would find no window and go unnoticed. m_hWnd remains the service thread's own copy.
  m_hServiceWnd = m_hWnd;
  // A stop that came while the run was starting found no window to close.
  if (IsStopRequested()) {
    m_bStopping = true;
    // The exchange hands the handle to one caller only, so either this line or OnStop posts the
    // close message, not both.
    if (HWND window = m_hServiceWnd.exchange(nullptr)) ::PostMessageW(window, WM_DESTROY, 0, 0);
  }

  IAuthInstance* auth = nullptr;
  if (!GetAuthInstance(&auth, kAuthInstanceIid, 0) || auth == nullptr) {
    LogMessage("GetAuthInstance failed");
    return Teardown(std::move(serviceEvent), false);
  }
  m_pAuth.reset(auth);

  // Reporting is optional: if it cannot be obtained, the pointer stays null and the server is
  // built with that null pointer.
  if (!m_pReporting) ObtainReportingInterface();
  if (!m_pHttpServer) StartServer();
  // Held for the whole run so that the machine-wide proxy record exists for
  // the tray applications, which may not create global objects themselves.
  ProcessProxyConfig().Open();

  // Posting instead of calling OnStartup runs the start-up work inside the loop, where OnMessage
  // catches its exceptions.
  PostToSelf(kMsgStartup);
  MSG message;
  BOOL got;
  // GetMessageW returns 0 for WM_QUIT but -1 on an error, so a plain truth test would keep looping
  // after a failure.
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return Teardown(std::move(serviceEvent), !m_bHandlerFailed);
}

void CService::ObtainReportingInterface() {
  const std::wstring path = CFilePaths::GetLocationRept();
  if (!m_hRept) m_hRept.reset(::LoadLibraryW(path.c_str()));
  auto get = engb::GetProc<GetReportingInterfaceFn>(m_hRept.get(), kGetReportingInterfaceExport);
  IReportingInterface* reporting = nullptr;
  if (get == nullptr || !get(&reporting, kReportingInterfaceIid, m_hServiceWnd.load(), this) ||
      reporting == nullptr) {
    LogMessage("Failed to CreateReportingInstance");
    return;
  }
  m_pReporting.reset(reporting);
}

void CService::StartServer() {
  ChannelHandlers handlers = EngineAlertHandlers();
  handlers.afterLogin = RenewAgentIdIfRequested;
  handlers.internalRequest = HandleInternalRequest;
  // Installed before the server starts listening, so the first request already finds the handlers.
  SetChannelHandlers(handlers);
  m_pHttpServer = std::make_unique<CHttpServer>(m_pReporting.get(), m_pAuth.get(), brandId(), EvaluateClientCheck(),
                                                &m_bStopping);
  if (!m_pHttpServer->StartListening()) m_pHttpServer.reset();  // the service runs on without a channel
}

// Also ends starts that failed half-way, so members may still be null here. It takes over the
// service event and signals it only after the modules are unloaded, which is what OnStop waits
// for.
bool CService::Teardown(engb::unique_handle serviceEvent, bool result) {
  m_bStopping = true;  // ends any exchange with Kiv that a thread still waits on
  m_alertEvents.ClearRuleTimers();
  m_alertEvents.Stop();
  LogMessage("Exiting HttpServer...");
  // The server was given raw pointers to the reporting and authentication objects, so it has to
  // stop before either is released.
  if (m_pHttpServer) {
    m_pHttpServer->StopListening();
    m_pHttpServer.reset();
  }
  if (m_pAuth) {
    LogMessage("Exiting auth...");
    m_pAuth.reset();
  }
  // The reporting object came from an export of the m_hRept module, so it must be released before
  // that module is unloaded.
  m_pReporting.reset();
  m_hRept.reset();
  ProcessProxyConfig().Close();
  if (m_hWnd != nullptr) {
    // The loop has ended; the window goes with the thread that made it.
    ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
  }
  m_hServiceWnd = nullptr;

  LogMessage("Unloading modules...");
  OnUninitialize();

  ::SetEvent(serviceEvent.get());
  ::Sleep(1);
  // The event is auto-reset: a waiter in OnStop uses up the signal, this zero wait then times out,
  // and result stands. If the signal is still there, nobody was waiting and the run reports false
  // whatever result says.
  const bool nobodyWaited = ::WaitForSingleObject(serviceEvent.get(), 0) == WAIT_OBJECT_0;
  serviceEvent.reset();
  LogMessage("Exit complete.");
  return nobodyWaited ? false : result;
}

bool CService::OnStop() {
  // Opens the event of a running instance, or creates it when there is none; in that case closing
  // the handle on return removes the name again.
  engb::unique_handle serviceEvent(::CreateEventW(nullptr, FALSE, FALSE, kServiceEventName));
  if (!serviceEvent) return false;
  if (::GetLastError() != ERROR_ALREADY_EXISTS) return true;  // nothing runs
  // The service thread may be waiting on Kiv and not read its messages.
  m_bStopping = true;
  // A null handle means the window is not up yet or was already told to close. The wait below
  // applies either way and gives up after 20 seconds.
  if (HWND window = m_hServiceWnd.exchange(nullptr)) ::PostMessageW(window, WM_DESTROY, 0, 0);
  return ::WaitForSingleObject(serviceEvent.get(), kStopWaitMs) == WAIT_OBJECT_0;
}

void CService::OnSessionChange(DWORD sessionId, DWORD eventType) {
  if (eventType != kSessionLogon) return;
  LaunchProcess(engb::GetModulePath().c_str(), sessionId);
}

void CService::OnPowerEvent(DWORD eventType, LPVOID) {
  LogMessage("OnPowerEvent dwEventType = %d", static_cast<int>(eventType));
  // Windows sends the automatic event on every resume and adds the other when a user is present,
  // so one wake-up can call OnPowerResume twice.
  if (eventType == PBT_APMRESUMESUSPEND || eventType == PBT_APMRESUMEAUTOMATIC) m_alertEvents.OnPowerResume();
}

LRESULT CService::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // An exception must not cross the window procedure: it ends the run with
  // a failed result instead.
  try {
    return Dispatch(message, wParam, lParam) ? 0 : kNotHandled;
  } catch (const std::exception& e) {
    LogMessage("CService::OnMessage(%u) failed: %s", message, e.what());
  } catch (...) {
    LogMessage("CService::OnMessage(%u) failed", message);
  }
  // Run reads this after the loop and hands Teardown a false result. Messages already posted are
  // still dispatched before the quit message is delivered.
  m_bHandlerFailed = true;
  ::PostQuitMessage(0);
  return 0;
}

bool CService::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The block behind lParam is valid only while this message is being handled, so the command is
    // forwarded here and not posted on.
    case WM_COPYDATA:
      if (wParam == kCopyDataEngineCommand) ForwardCommandToKiv(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return true;
    case WM_TIMER:
      // Comes before OnTimer because the version check may arm the same id again at once, and
      // disarming afterwards would cancel that new timer.
      DisarmTimer(m_hWnd, wParam);  // every timer is one-shot
      OnTimer(wParam);
      return true;
    case kMsgStartup:
      OnStartup();
      return true;
    case kMsgPolicyChanged:
      OnPolicyChanged(wParam, lParam);
      return true;
    case kMsgStateRefresh:
      RunLegacyCleanup();
      CheckVersion();
      return true;
    case kMsgCheckVersion:
      CheckVersion();
      return true;
    case kMsgAgentOperation:
      if (m_pAuth) m_pAuth->Operation19();
      return true;
    case kMsgAssignSettings:
      AssignSettings();
      return true;
    case kMsgShieldChange:
      LogMessage("OnShieldChange...");
      // Disarming first restarts the wait: changes at 0 s and 100 s lead to one comparison at 400
      // s.
      DisarmTimer(m_hWnd, kTimerShieldChange);
      SetTimerSeconds(kTimerShieldChange, kShieldChangeDelaySeconds);
      return true;
    case kMsgRestartAlert:
      LogMessage("OnRestartShutdown...");
      DisarmTimer(m_hWnd, kTimerRestartAlert);
      SetTimerSeconds(kTimerRestartAlert, static_cast<UINT>(lParam));
      return true;
    case kMsgAutoAcknowledge:
      AutoAcknowledge(static_cast<short>(LOWORD(wParam)), m_pAuth.get());
      return true;
    default:
      return false;
  }
}

void CService::ForwardCommandToKiv(const COPYDATASTRUCT* data) {
  if (!m_pHttpServer || data == nullptr || data->cbData == 0 || data->lpData == nullptr) return;
  const auto* bytes = static_cast<const char*>(data->lpData);
  // Copied by byte count because the sender need not terminate the text. The five bytes a, b, NUL,
  // c, d are then cut down to "ab".
  std::string text(bytes, data->cbData);
  text.resize(std::strlen(text.c_str()));  // the text ends at its terminator, if it has one
  COutgoingClient client(m_pHttpServer->stopping());
  client.Command(&m_pHttpServer->crypto(), nullptr, text);
}

void CService::OnTimer(UINT_PTR id) {
  switch (id) {
    case kTimerAssignSettingsRetry:
      DisarmTimer(m_hWnd, m_nAssignRetryTimer);
      m_nAssignRetryTimer = 0;
      PostToSelf(kMsgAssignSettings);
      break;
    case kTimerVersionRetry:
      DisarmTimer(m_hWnd, m_nVersionRetryTimer);
      // Zero means that no retry is pending. It is set before CheckVersion, which stores a new
      // timer here if the check fails again.
      m_nVersionRetryTimer = 0;
      CheckVersion();
      break;
    case kTimerShieldChange:
      CShieldChangeFromKiv::ProcessDelayedShieldChange(m_pHttpServer.get());
      break;
    case kTimerRestartAlert:
      CRestartShutdownRequest::SendDelayedAlert();
      break;
    default:
      break;
  }
}

void CService::AssignSettings() {
  // Without an authentication instance nothing is tried and no retry is scheduled. Otherwise
  // successive failures wait 8, 20, then 50 seconds.
  if (!m_pAuth || m_pAuth->AssignAfbSettings()) return;
  const int delay = m_assignRetry.Next();
  LogMessage("RetryAssignAfbSettingsInterval = %d", delay);
  m_nAssignRetryTimer = SetTimerSeconds(kTimerAssignSettingsRetry, static_cast<UINT>(delay));
}
