// CService: the bridge service. The service framework drives it
// (OnInitialize, Run, OnStop, OnSessionChange, OnPowerEvent); the console
// mode calls OnInitialize and Run directly.
//
// Run owns everything for the whole run: the named service event that marks
// a running instance, the hidden service window and its message loop on the
// calling thread, the authentication instance and the reporting interface.
// Other threads and processes reach the service thread only by posting
// messages to the window; deferred work uses one-shot window timers. The
// loopback server to Kiv runs for the whole run when it can be started.
// Teardown runs in reverse order when the window receives WM_DESTROY or
// WM_CLOSE.
#pragma once

#include "bridge/avcontrol/alert_events.h"
#include "bridge/channel/http_server.h"
#include "bridge/core/retry_interval.h"
#include "common/outside/interface_ptr.h"
#include "bridge/register_with_lsp.h"
#include "bridge/window.h"
#include "common/outside/corekit.h"
#include "common/outside/passgate.h"
#include "common/outside/rept.h"
#include "common/win/unique_handle.h"

#include <atomic>
#include <memory>

class CService : public CWindowsService, public CWindow, public CRegisterWithLSP {
 public:
  CService();
  ~CService() override;

  bool OnInitialize() override;
  void OnUninitialize() override;
  bool Run(int unused) override;
  bool OnStop() override;
  void OnSessionChange(DWORD sessionId, DWORD eventType) override;
  void OnPowerEvent(DWORD eventType, LPVOID eventData) override;

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // False for messages outside the service window's table.
  bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  void ForwardCommandToKiv(const COPYDATASTRUCT* data);
  void OnTimer(UINT_PTR id);
  void AssignSettings();
  void ObtainReportingInterface();
  void StartServer();

  // Start-up pass, policy changes and the version check with its retries.
  void OnStartup();
  void OnPolicyChanged(WPARAM flags, LPARAM moreFlags);
  void CheckVersion();
  bool Teardown(engb::unique_handle serviceEvent, bool result);

  engb::unique_hmodule m_hCorekit;
  engb::unique_hmodule m_hPassgate;
  engb::unique_hmodule m_hRept;
  std::atomic<HWND> m_hServiceWnd{nullptr};
  interface_ptr<IAuthInstance> m_pAuth;
  interface_ptr<IReportingInterface> m_pReporting;
  // Set when the run is to end: the abort flag of every exchange with Kiv.
  // Declared before the server, which keeps a pointer to it.
  std::atomic<bool> m_bStopping{false};
  std::unique_ptr<CHttpServer> m_pHttpServer;
  bool m_bAuthLog = false;
  UINT_PTR m_nVersionRetryTimer = 0;
  engb::bridge::RetryInterval m_versionRetry;
  UINT_PTR m_nAssignRetryTimer = 0;
  engb::bridge::RetryInterval m_assignRetry;
  bool m_bHandlerFailed = false;
  CAlertEvents m_alertEvents{&m_pHttpServer, &m_pAuth};
};
