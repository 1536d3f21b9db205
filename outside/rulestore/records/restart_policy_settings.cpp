/*
 * Stores a restart mode with its minutes and seconds exactly as they are given.
 */
#include "common/outside/rulestore.h"

CRestartPolicySettings::CRestartPolicySettings() = default;
CRestartPolicySettings::~CRestartPolicySettings() = default;

void CRestartPolicySettings::Set(int mode, unsigned short minutes, unsigned short seconds) {
  m_nMode = mode;
  m_nMinutes = minutes;
  m_nSeconds = seconds;
}
