/*
 * Measures the time since the last scan or definitions update and raises an alert for each rule
 * whose window is exceeded and whose alert is not suppressed. Timers 3 and 4 start a check over
 * the rules of one event type; that check arms a timer per rule, and each rule's own check then
 * arms its next one. An alert goes to the authentication instance first and to the policy database
 * when that does not take it.
 */
#include "bridge/avcontrol/alert_events.h"

#include "bridge/avcontrol/core/engine_alerts.h"
#include "bridge/avcontrol/core/overdue.h"
#include "bridge/avcontrol/version_check.h"
#include "bridge/channel/http_server.h"
#include "bridge/window_timers.h"
#include "common/core/narrow_text.h"
#include "common/install_locations.h"
#include "common/logging.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "common/win/text_convert.h"
#include "common/win/unique_handle.h"

#include <ctime>
#include <string>
#include <vector>

using namespace engb::avcontrol;
using engb::bridge::ArmTimer;
using engb::bridge::DisarmTimer;

namespace {

constexpr wchar_t kAlertsWindowName[] = L"_Engbridge_Alerts_";
constexpr wchar_t kInstallTime[] = L"IT";
constexpr UINT_PTR kTimerScanCheck = 3;
constexpr UINT_PTR kTimerDefinitionsCheck = 4;
// Rule timer ids start above this base, so a rule with a positive id cannot collide with timers 3
// and 4: rule 7 uses timer 107.
constexpr UINT_PTR kRuleTimerBase = 100;
constexpr DWORD kReadyWaitMs = 2000;
constexpr UINT kResumeCheckMs = 600000;

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// "IT" in the agent's key: the install time; 0 when absent.
std::int64_t InstallTime() {
  engb::unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, GetProductRegistryKey(), 0, KEY_READ | KEY_WOW64_32KEY, key.put()) !=
      ERROR_SUCCESS) {
    return 0;
  }
  // Starting from zero matters: a stored value of only 4 bytes fills the low half and leaves the
  // high half zero. A value longer than 8 bytes fails the query and counts as absent.
  std::int64_t value = 0;
  DWORD size = sizeof value;
  if (::RegQueryValueExW(key.get(), kInstallTime, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS) {
    return 0;
  }
  return value;
}

// Owns the raw rule pointers that the database call puts into the vector and frees them on scope
// exit. Copying a RuleList would free the same records twice.
struct RuleList {
  std::vector<CAlertEventType*> rules;
  ~RuleList() { FreeRecords(rules); }
};

}  // namespace

// Only the addresses of the two slots are kept, so both slots must outlive this object.
CAlertEvents::CAlertEvents(const std::unique_ptr<CHttpServer>* server, const interface_ptr<IAuthInstance>* auth)
    : CWindowThread(kAlertsWindowName), m_pServer(server), m_pAuth(auth) {}

// The stop belongs here and not in the base destructor: the thread calls the OnMessage override
// and uses m_ruleTimers, and both are gone once this destructor has finished.
CAlertEvents::~CAlertEvents() { Stop(); }

void CAlertEvents::Start() {
  if (running()) return;
  engb::unique_handle ready(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!ready || !CWindowThread::Start(ready.get())) return;
  // The thread handle is waited on as well, so a thread that ends early does not cost the full two
  // seconds. Only the ready event leads to armed checks; a timeout or an ended thread returns
  // without them.
  HANDLE waits[] = {ready.get(), m_hThread.get()};
  if (::WaitForMultipleObjects(2, waits, FALSE, kReadyWaitMs) != WAIT_OBJECT_0) return;
  const unsigned uptime = ::GetTickCount();
  const unsigned definitions = FirstDefinitionsCheckMs(uptime);
  const unsigned scan = FirstScanCheckMs(uptime);
  LogMessage("CheckVdbOutOfDate in %d seconds", static_cast<int>(definitions / 1000));
  LogMessage("CheckScanOverdue in %d seconds", static_cast<int>(scan / 1000));
  ::PostMessageW(m_hWnd, kMsgArmChecks, definitions, scan);
}

void CAlertEvents::OnPowerResume() {
  LogMessage("Check alert status in %d seconds", static_cast<int>(kResumeCheckMs / 1000));
  // The handle is copied once, so the value tested is the value posted to even if the member
  // changes in between.
  if (HWND window = m_hWnd) ::PostMessageW(window, kMsgPowerResume, 0, 0);
}

void CAlertEvents::ClearRuleTimers() {
  if (HWND window = m_hWnd) ::PostMessageW(window, kMsgClearRuleTimers, 0, 0);
}

void CAlertEvents::KillRuleTimers() {
  // Ids of timers that have already fired are still in the set, so some of these calls concern
  // timers that no longer run.
  for (const UINT_PTR id : m_ruleTimers) DisarmTimer(m_hThreadWnd, id);
  m_ruleTimers.clear();
}

LRESULT CAlertEvents::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMsgArmChecks:
      ArmTimer(m_hThreadWnd, kTimerDefinitionsCheck, static_cast<UINT>(wParam));
      ArmTimer(m_hThreadWnd, kTimerScanCheck, static_cast<UINT>(lParam));
      return 0;
    case kMsgPowerResume:
      // Rule timers go first: the two checks armed below find the rules again and arm a fresh
      // timer for each, so no rule is lost.
      KillRuleTimers();
      ArmTimer(m_hThreadWnd, kTimerDefinitionsCheck, kResumeCheckMs);
      ArmTimer(m_hThreadWnd, kTimerScanCheck, kResumeCheckMs);
      return 0;
    case kMsgClearRuleTimers:
      KillRuleTimers();
      return 0;
    case WM_TIMER:
      // A window timer repeats until it is stopped, so this makes it one-shot. It must come before
      // the check: the check of rule 7 arms timer 107 again, and disarming afterwards would stop
      // the new timer and end the rule's checks.
      DisarmTimer(m_hThreadWnd, wParam);
      if (wParam == kTimerScanCheck) {
        CheckOverdueAlerts("event_type_id", kAlertScanOverdue);
      } else if (wParam == kTimerDefinitionsCheck) {
        CheckOverdueAlerts("event_type_id", kAlertDefinitionsOutOfDate);
      } else if (wParam > kRuleTimerBase) {
        CheckOverdueAlerts("id", static_cast<int>(wParam - kRuleTimerBase));
      }
      return 0;
    default:
      return -1;
  }
}

void CAlertEvents::SendAlert(const CAlertEventType& rule, const std::string& text) {
  CAlertLog alert(rule, text.c_str(), -1, -1);
  // The database is opened for writing only on this fallback path; the caller's own connection is
  // opened for reading.
  if ((*m_pAuth)->SubmitAlert(&alert)) return;
  CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbWrite, engb::kPolicyDbBusyMs);
  db.AddAlertLog(alert);
}

void CAlertEvents::CheckOverdueAlerts(const char* column, int value) {
  // The outer pointers lead to slots that may be empty, so the slots' contents are tested before
  // each check.
  if (!*m_pServer || !*m_pAuth || column == nullptr) {
    LogMessage("CheckOverdueAlerts bad object references");
    return;
  }
  CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
  const std::string selector = column;
  int eventType = 0;
  // A rule timer knows only its rule id, so the event type is looked up to decide what to measure.
  // When the lookup fails the type stays 0, neither branch below runs and elapsed stays 0.
  if (selector == "id") {
    CAlertEventType rule;
    if (db.GetAlertEventType(rule, value)) eventType = rule.GetEventTypeId();
  } else if (selector == "event_type_id") {
    eventType = value;
  }
  LogMessage("CheckOverdueAlerts event_type_id = %d", eventType);

  std::int64_t elapsed = 0;
  std::string text;
  if (eventType == kAlertScanOverdue) {
    CLastScanSummary summary;
    // The authentication instance is asked only when the database has no summary to give. Without
    // one from either, the time since the install stands in for the time since the last scan.
    if (db.GetLastScanSummary(summary) || (*m_pAuth)->QueryLastScanSummary(&summary)) {
      elapsed = summary.HowLongAgoLastScanRan();
      LogMessage("howLongSinceLastScanInSeconds = %I64d", static_cast<long long>(elapsed));
    } else {
      elapsed = Now() - InstallTime();
      LogMessage("howLongSinceInstallInSeconds = %I64d", static_cast<long long>(elapsed));
    }
    // The alert carries whole minutes, rounded down: 7259 seconds give "120".
    text = std::to_string(elapsed / 60);
  } else if (eventType == kAlertDefinitionsOutOfDate) {
    CGetUpdateInfoFromKiv parser;
    CDeviceSubserviceVersion record;
    // When the update information cannot be had, elapsed stays 0 and no rule counts as overdue in
    // this round, but the rules still get their next timer.
    if (CGetUpdateInfoFromKiv::GetUpdateInfo(m_pServer->get(), &parser) && parser.DefinitionsVersionRecord(&record)) {
      // "%S" into 80 bytes: at most 79 characters, each one byte.
      text = engb::NarrowText(engb::WideFromUtf8(parser.definitionsVersion()), 79);
      elapsed = record.HowLongSinceLastUpdate();
    }
    LogMessage("howLongSinceLastUpdateInSeconds = %I64d", static_cast<long long>(elapsed));
  }

  RuleList list;
  db.GetAlertEventTypes(list.rules, column, value);
  for (const CAlertEventType* rule : list.rules) {
    // This only logs; the replacement window itself comes from EffectiveTimeWindowMinutes.
    if (rule->GetTimeWindowMinutes() < kMinimumTimeWindowMinutes) {
      LogMessage("Event time_window is less than 60 minutes; defaulting to 2 days.");
    }
    const std::int64_t now = Now();
    // The window is widened to 64 bits before minutes become seconds. The limit itself is not
    // overdue: with an effective window of 1440 minutes, 86400 seconds pass and 86401 do not.
    const bool overdue = elapsed > static_cast<std::int64_t>(EffectiveTimeWindowMinutes(rule->GetTimeWindowMinutes())) * 60;
    // The last alert time is read only for an overdue rule, which spares a database query for the
    // others; -1 is passed for those.
    const std::int64_t lastAlert = overdue ? db.GetAlertCheckTime(rule->GetId()) : -1;
    const OverdueDecision decision =
        DecideOverdue(elapsed, rule->GetTimeWindowMinutes(), lastAlert, rule->GetSuppressionMinutes(), now);
    switch (decision.kind) {
      case OverdueCase::NeverAlerted:
        LogMessage("Event overdue, never alerted before, sending the alert");
        break;
      case OverdueCase::Suppressed:
        LogMessage("Event overdue, but suppressed");
        break;
      case OverdueCase::SuppressionOver:
        LogMessage("Event overdue, exceeded suppression, sending alert");
        break;
      case OverdueCase::NotOverdue:
        break;
    }
    if (decision.sendAlert) SendAlert(*rule, text);
    LogMessage("CheckOverdueAlerts in %d seconds (alert_rule_id=%d, event_type_id=%d)", decision.nextSeconds,
               rule->GetId(), rule->GetEventTypeId());
    // Each rule is armed again whether or not it raised an alert, since otherwise its checks would
    // end here. The set keeps an id once however often it is armed, and KillRuleTimers relies on
    // it to find these timers.
    m_ruleTimers.insert(ArmTimer(m_hThreadWnd, kRuleTimerBase + static_cast<UINT_PTR>(rule->GetId()),
                                 static_cast<UINT>(decision.nextSeconds) * 1000u));
  }
  db.CloseDB();
}
