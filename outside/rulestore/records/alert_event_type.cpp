/*
 * Fills an alert rule record, storing null text as empty text.
 */
#include "common/outside/rulestore.h"

CAlertEventType::CAlertEventType() = default;
CAlertEventType::~CAlertEventType() = default;

void CAlertEventType::Set(int id, const wchar_t* name, short eventTypeId, int suppressionMinutes,
                          int timeWindowMinutes) {
  m_nId = id;
  m_szName = name != nullptr ? name : L"";
  m_nEventTypeId = eventTypeId;
  m_nSuppressionMinutes = suppressionMinutes;
  m_nTimeWindowMinutes = timeWindowMinutes;
}

void CAlertEventType::SetMonitoredCategories(const char* categories) {
  // The flag keeps null apart from an empty list, since the string is empty in both cases.
  m_bHasCategories = categories != nullptr;
  m_szMonitoredCategories = categories != nullptr ? categories : "";
}
