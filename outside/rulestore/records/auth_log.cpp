/*
 * Fills a log record with type, time and text, null text becoming empty.
 */
#include "common/outside/rulestore.h"

CAuthLog::CAuthLog() = default;
CAuthLog::~CAuthLog() = default;

void CAuthLog::Set(int type, std::int64_t time, const char* text) {
  m_nType = type;
  m_nTime = time;
  m_szText = text != nullptr ? text : "";
}
