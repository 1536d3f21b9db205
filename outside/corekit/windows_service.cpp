#include "common/outside/corekit.h"

#include <wtsapi32.h>

namespace {

constexpr DWORD kStartWaitHintMs = 30000;
constexpr DWORD kStopWaitHintMs = 30000;
constexpr DWORD kRunningControls = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SESSIONCHANGE | SERVICE_ACCEPT_POWEREVENT;

}  // namespace

CWindowsService::CWindowsService() {
  status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status_.dwCurrentState = SERVICE_STOPPED;
}

CWindowsService::~CWindowsService() {
  if (stopThread_.joinable()) stopThread_.join();
}

void CWindowsService::Report(DWORD state, DWORD exitCode, DWORD waitHintMs) {
  // Called with lock_ held.
  status_.dwCurrentState = state;
  status_.dwWin32ExitCode = exitCode;
  status_.dwServiceSpecificExitCode = exitCode == ERROR_SERVICE_SPECIFIC_ERROR ? 1 : 0;
  status_.dwWaitHint = waitHintMs;
  // No controls while starting or stopping; check points only while pending.
  status_.dwControlsAccepted = state == SERVICE_RUNNING ? kRunningControls : 0;
  if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING) {
    ++status_.dwCheckPoint;
  } else {
    status_.dwCheckPoint = 0;
  }
  if (statusHandle_ != nullptr) ::SetServiceStatus(statusHandle_, &status_);
}

int CWindowsService::ServiceMain(LPCWSTR serviceName, LPVOID) {
  statusHandle_ = ::RegisterServiceCtrlHandlerExW(serviceName, ControlHandler, this);
  if (statusHandle_ == nullptr) return 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Report(SERVICE_START_PENDING, NO_ERROR, kStartWaitHintMs);
  }
  if (!OnInitialize()) {
    std::lock_guard<std::mutex> guard(lock_);
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    Report(SERVICE_RUNNING);
  }

  const bool ran = Run(0);

  std::thread stopper;
  bool stopRequested = false;
  {
    // From here on a stop request starts nothing new.
    std::lock_guard<std::mutex> guard(lock_);
    if (status_.dwCurrentState == SERVICE_RUNNING) Report(SERVICE_STOP_PENDING, NO_ERROR, kStopWaitHintMs);
    stopper = std::move(stopThread_);
    stopRequested = stopRequested_;
  }
  if (stopper.joinable()) stopper.join();

  std::lock_guard<std::mutex> guard(lock_);
  // A run that ended without being asked to is reported as a failure.
  Report(SERVICE_STOPPED, ran || stopRequested ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR);
  return ran ? 1 : 0;
}

bool CWindowsService::IsStopRequested() {
  std::lock_guard<std::mutex> guard(lock_);
  return stopRequested_;
}

DWORD WINAPI CWindowsService::ControlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context) {
  return static_cast<CWindowsService*>(context)->OnControl(control, eventType, eventData);
}

DWORD CWindowsService::OnControl(DWORD control, DWORD eventType, LPVOID eventData) {
  switch (control) {
    case SERVICE_CONTROL_STOP: {
      std::lock_guard<std::mutex> guard(lock_);
      if (status_.dwCurrentState != SERVICE_RUNNING || stopRequested_) return NO_ERROR;
      stopRequested_ = true;
      Report(SERVICE_STOP_PENDING, NO_ERROR, kStopWaitHintMs);
      // OnStop waits for the run to end; it must not hold up the dispatcher.
      stopThread_ = std::thread([this] { OnStop(); });
      return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE: {
      std::lock_guard<std::mutex> guard(lock_);
      if (statusHandle_ != nullptr) ::SetServiceStatus(statusHandle_, &status_);
      return NO_ERROR;
    }
    // Events reach the service only while it runs; the lock keeps ServiceMain
    // from reporting it stopped (and its owner from destroying it) meanwhile.
    case SERVICE_CONTROL_SESSIONCHANGE: {
      std::lock_guard<std::mutex> guard(lock_);
      const auto* notification = static_cast<const WTSSESSION_NOTIFICATION*>(eventData);
      if (status_.dwCurrentState == SERVICE_RUNNING && notification != nullptr) {
        OnSessionChange(notification->dwSessionId, eventType);
      }
      return NO_ERROR;
    }
    case SERVICE_CONTROL_POWEREVENT: {
      std::lock_guard<std::mutex> guard(lock_);
      if (status_.dwCurrentState == SERVICE_RUNNING) OnPowerEvent(eventType, eventData);
      return NO_ERROR;
    }
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}
