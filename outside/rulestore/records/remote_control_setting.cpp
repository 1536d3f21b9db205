/*
 * Fills a remote control record, with a flag that tells null text from empty text.
 */
#include "common/outside/rulestore.h"

CRemoteControlSetting::CRemoteControlSetting() = default;
CRemoteControlSetting::~CRemoteControlSetting() = default;

void CRemoteControlSetting::Set(const wchar_t* text, int seconds) {
  m_bHasText = text != nullptr;
  m_szText = text != nullptr ? text : L"";
  m_nSeconds = seconds;
}
