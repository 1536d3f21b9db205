/*
 * Holds a subservice's version as numbers, a date or both, and computes the age of the date.
 */
#include "common/outside/rulestore.h"

#include "outside/rulestore/core/utc_time.h"

#include <ctime>

CDeviceSubserviceVersion::CDeviceSubserviceVersion() = default;
CDeviceSubserviceVersion::~CDeviceSubserviceVersion() = default;

bool CDeviceSubserviceVersion::GetDate(SIMPLE_DATETIME& date) const {
  if (!m_bHasDate) return false;
  date = m_date;
  return true;
}

void CDeviceSubserviceVersion::Set(int subserviceId, int major, int minor, int build) {
  m_nSubserviceId = subserviceId;
  m_nMajor = major;
  m_nMinor = minor;
  m_nBuild = build;
  // Cleared here, so SetFurtherFields has to be called after this overload.
  m_nRevision = 0;
  m_nPatch = 0;
}

// The incremental number goes into the minor field; build, revision, patch and date keep their
// values.
void CDeviceSubserviceVersion::Set(int subserviceId, int major, int incremental) {
  m_nSubserviceId = subserviceId;
  m_nMajor = major;
  m_nMinor = incremental;
}

bool CDeviceSubserviceVersion::Set(int subserviceId, const SIMPLE_DATETIME& date) {
  // Checked before any assignment, so a refused date leaves the record unchanged.
  if (!rulestore::IsValidDateTime(date)) return false;
  m_nSubserviceId = subserviceId;
  m_date = date;
  m_bHasDate = true;
  return true;
}

void CDeviceSubserviceVersion::SetFurtherFields(int revision, int patch) {
  m_nRevision = revision;
  m_nPatch = patch;
}

std::int64_t CDeviceSubserviceVersion::HowLongSinceLastUpdate() const {
  std::int64_t then = 0;
  // A missing or unconvertible date gives 0, the same as an update this very second.
  if (!m_bHasDate || !rulestore::ToUtcSeconds(m_date, then)) return 0;
  return static_cast<std::int64_t>(std::time(nullptr)) - then;
}
