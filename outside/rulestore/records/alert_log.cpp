/*
 * Builds alert log records that copy the id and event type out of a rule, so the rule need not
 * outlive them.
 */
#include "common/outside/rulestore.h"

CAlertLog::CAlertLog() = default;

CAlertLog::CAlertLog(const CAlertEventType& rule, const char* text, std::int64_t time, int deviceId) {
  Set(rule.GetId(), rule.GetEventTypeId(), text, time, deviceId);
}

// A null rule is allowed and gives rule id 0 and event type 0.
CAlertLog::CAlertLog(const CAlertEventType* rule, const char* text, std::int64_t time, int deviceId) {
  Set(rule != nullptr ? rule->GetId() : 0, rule != nullptr ? rule->GetEventTypeId() : 0, text, time, deviceId);
}

CAlertLog::~CAlertLog() = default;

void CAlertLog::Set(int ruleId, short eventTypeId, const char* text, std::int64_t time, int deviceId) {
  m_nRuleId = ruleId;
  m_nEventTypeId = eventTypeId;
  m_szText = text != nullptr ? text : "";
  m_nTime = time;
  m_nDeviceId = deviceId;
}
