// CReportingConnection: the session dialog's hold on the agent's reporting
// interface, which lists the open remote-support sessions.
//
// Obtain loads the reporting library (CFilePaths::GetLocationRept) on first
// use and keeps it loaded, then asks its export "GetReportingInterface" for
// the interface (out pointer, interface id, no window, the caller). A failed
// attempt leaves nothing held and is tried again by the next Obtain. Release
// (and the destructor) releases the interface, then frees the library.
#pragma once

#include "common/outside/interface_ptr.h"
#include "common/outside/rept.h"
#include "common/win/unique_handle.h"

#include <string>
#include <vector>

class CReportingConnection {
 public:
  CReportingConnection() = default;
  ~CReportingConnection() { Release(); }
  CReportingConnection(const CReportingConnection&) = delete;
  CReportingConnection& operator=(const CReportingConnection&) = delete;

  // True when an interface is held (now or from before).
  bool Obtain(void* caller);
  bool Held() const { return static_cast<bool>(m_pReporting); }
  void Release();

  // The descriptors of the open sessions; false (and sessions unchanged)
  // without an interface or when the interface says so.
  bool GetRemoteSessions(std::vector<std::string>& sessions);

 private:
  engb::unique_hmodule m_hRept;
  interface_ptr<IReportingInterface> m_pReporting;  // released before the library goes
};
