/*
 * Holds the time and infection count of a scan and computes its age from the system clock.
 */
#include "common/outside/rulestore.h"

#include <ctime>

CLastScanSummary::CLastScanSummary() = default;
CLastScanSummary::CLastScanSummary(std::int64_t scanTime) : m_nScanTime(scanTime) {}
CLastScanSummary::CLastScanSummary(std::int64_t scanTime, int infections)
    : m_nScanTime(scanTime), m_nInfections(infections) {}
CLastScanSummary::~CLastScanSummary() = default;

void CLastScanSummary::Set(std::int64_t scanTime, int infections) {
  m_nScanTime = scanTime;
  m_nInfections = infections;
}

std::int64_t CLastScanSummary::HowLongAgoLastScanRan() const {
  // Scan time 1000 at clock time 1600 gives 600; a scan time ahead of the clock gives a negative
  // result.
  return static_cast<std::int64_t>(std::time(nullptr)) - m_nScanTime;
}
