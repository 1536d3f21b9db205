/*
 * Loads the reporting library and fetches its interface on demand, then passes session queries to
 * it; after a failed fetch the library stays loaded for the next try.
 */
#include "tray/remote/reporting_connection.h"

#include "common/outside/corekit.h"
#include "common/win/proc_address.h"

bool CReportingConnection::Obtain(void* caller) {
  if (m_pReporting) return true;
  if (!m_hRept) m_hRept.reset(::LoadLibraryW(CFilePaths::GetLocationRept().c_str()));
  auto get = engb::GetProc<GetReportingInterfaceFn>(m_hRept.get(), kGetReportingInterfaceExport);
  IReportingInterface* reporting = nullptr;
  const bool obtained = get != nullptr && get(&reporting, kReportingInterfaceIid, nullptr, caller);
  m_pReporting.reset(reporting);
  if (!obtained) m_pReporting.reset();  // an interface handed out with "false" is given back
  return Held();
}

void CReportingConnection::Release() {
  // Releasing the interface runs code in the library, so the library must still be loaded here.
  m_pReporting.reset();
  m_hRept.reset();
}

bool CReportingConnection::GetRemoteSessions(std::vector<std::string>& sessions) {
  return m_pReporting && m_pReporting->GetRemoteSessions(&sessions);
}
