// CAlertEvents: the overdue alerts (no scan for too long, virus definitions
// too old) on a window thread of their own ("_Engbridge_Alerts_"), driven by
// one-shot timers: 3 the scan check, 4 the definitions check, rule id + 100
// the next check of one alert rule.
//
// The service starts it once (after start-up) and stops it at the end of its
// run. It reads the service's slots for the loopback server and the
// authentication instance at each check; the service fills them before the
// start and clears them only after the stop. Everything that touches the
// timers runs on the alerts thread: the other threads post to it.
#pragma once

#include "common/outside/interface_ptr.h"
#include "bridge/window_thread.h"
#include "common/outside/passgate.h"

#include <memory>
#include <set>

class CHttpServer;

class CAlertEvents : public CWindowThread {
 public:
  CAlertEvents(const std::unique_ptr<CHttpServer>* server, const interface_ptr<IAuthInstance>* auth);
  ~CAlertEvents() override;

  // Starts the thread unless it runs; when it becomes ready within 2 seconds,
  // arms the first checks (an hour and five minutes after boot).
  void Start();
  // After a resume from sleep: both checks in 10 minutes, rule timers dropped.
  void OnPowerResume();
  // Drops every rule timer (before the stop).
  void ClearRuleTimers();
  bool running() const { return m_hWnd != nullptr || m_hThread; }

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // One check of the rules selected by column ("event_type_id" or "id").
  void CheckOverdueAlerts(const char* column, int value);

 private:
  enum : UINT {
    kMsgArmChecks = WM_APP + 1,  // wParam: delay of timer 4, lParam: of timer 3 (ms)
    kMsgPowerResume,
    kMsgClearRuleTimers,
  };
  void KillRuleTimers();
  void SendAlert(const class CAlertEventType& rule, const std::string& text);

  const std::unique_ptr<CHttpServer>* m_pServer;
  const interface_ptr<IAuthInstance>* m_pAuth;
  std::set<UINT_PTR> m_ruleTimers;  // alerts thread only
};
