/*
 * Installs, starts, stops and removes the Windows service named at construction, registering the
 * path of its own module as the program. The methods open the service manager and then the service
 * with the rights they need, and the handles close on return, so nothing but the name lasts
 * between calls. They return 1 for success and 0 for failure. StopService and Uninstall share a
 * stop that sends the request and then polls.
 */
#include "common/outside/corekit.h"

#include "common/win/module_path.h"
#include "common/win/unique_handle.h"

using engb::unique_sc_handle;

namespace {

constexpr DWORD kStopWaitMs = 60000;

unique_sc_handle OpenManager(DWORD access) {
  return unique_sc_handle(::OpenSCManagerW(nullptr, nullptr, access));
}

// Waits until the service reports the stopped state.
bool WaitStopped(SC_HANDLE service, DWORD timeoutMs) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status),
                                &needed)) {
      return false;
    }
    if (status.dwCurrentState == SERVICE_STOPPED) return true;
    // The state is tested before the deadline, so a service that stopped during the last sleep
    // still counts as stopped.
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(100);
  }
}

bool StopAndWait(SC_HANDLE service) {
  SERVICE_STATUS status{};
  if (!::ControlService(service, SERVICE_CONTROL_STOP, &status)) {
    const DWORD error = ::GetLastError();
    // A service that is not running is already in the wanted state.
    if (error == ERROR_SERVICE_NOT_ACTIVE) return true;
    if (error != ERROR_SERVICE_CANNOT_ACCEPT_CTRL) return false;
    // Starting or already stopping: wait for the end either way.
  }
  return WaitStopped(service, kStopWaitMs);
}

}  // namespace

CServiceControlManager::CServiceControlManager(LPCWSTR serviceName) : name_(serviceName ? serviceName : L"") {}

CServiceControlManager::~CServiceControlManager() = default;

int CServiceControlManager::Install(LPCWSTR displayName, LPCWSTR description, LPCWSTR account, bool autoStart,
                                    bool interactive) {
  unique_sc_handle manager = OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
  if (!manager) return 0;
  // The path is quoted: it lies below "Program Files".
  const std::wstring binary = L"\"" + engb::GetModulePath() + L"\"";
  const DWORD type = SERVICE_WIN32_OWN_PROCESS | (interactive ? SERVICE_INTERACTIVE_PROCESS : 0);
  const DWORD start = autoStart ? SERVICE_AUTO_START : SERVICE_DEMAND_START;

  unique_sc_handle service(::CreateServiceW(manager.get(), name_.c_str(), displayName, SERVICE_ALL_ACCESS, type,
                                            start, SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr, nullptr,
                                            account, nullptr));
  if (!service) {
    // A service that exists is given the new settings instead, so Install can be repeated; other
    // creation errors end here.
    if (::GetLastError() != ERROR_SERVICE_EXISTS) return 0;
    service.reset(::OpenServiceW(manager.get(), name_.c_str(), SERVICE_ALL_ACCESS));
    // Null leaves a stored setting unchanged here. A null account therefore keeps the present one,
    // whereas for CreateServiceW it means LocalSystem.
    if (!service || !::ChangeServiceConfigW(service.get(), type, start, SERVICE_ERROR_NORMAL, binary.c_str(),
                                            nullptr, nullptr, nullptr, account, nullptr, displayName)) {
      return 0;
    }
  }
  // Without a description, an existing service keeps the one it has.
  if (description != nullptr) {
    SERVICE_DESCRIPTIONW text{const_cast<LPWSTR>(description)};
    ::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &text);
  }
  return 1;
}

int CServiceControlManager::StartServiceW(DWORD argc, LPCWSTR* argv) {
  unique_sc_handle manager = OpenManager(SC_MANAGER_CONNECT);
  if (!manager) return 0;
  unique_sc_handle service(::OpenServiceW(manager.get(), name_.c_str(), SERVICE_START));
  // 1 means that the start was accepted; the service may still be starting.
  return service && ::StartServiceW(service.get(), argc, argv) ? 1 : 0;
}

int CServiceControlManager::StopService() {
  unique_sc_handle manager = OpenManager(SC_MANAGER_CONNECT);
  if (!manager) return 0;
  unique_sc_handle service(::OpenServiceW(manager.get(), name_.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS));
  return service && StopAndWait(service.get()) ? 1 : 0;
}

int CServiceControlManager::Uninstall() {
  unique_sc_handle manager = OpenManager(SC_MANAGER_CONNECT);
  if (!manager) return 0;
  unique_sc_handle service(
      ::OpenServiceW(manager.get(), name_.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) return 0;
  // The deletion is tried even if the stop fails or times out after 60 seconds. Windows then marks
  // the service and removes it once it has stopped and its open handles are closed, so it may
  // outlast a result of 1.
  StopAndWait(service.get());
  return ::DeleteService(service.get()) ? 1 : 0;
}
