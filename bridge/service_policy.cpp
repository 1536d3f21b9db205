// CService: the start-up pass, policy-change notifications and the version
// check with its growing retry delay, all on the service thread.
#include "bridge/avcontrol/management_commands.h"
#include "bridge/avcontrol/version_check.h"
#include "bridge/legacy_cleanup.h"
#include "bridge/service.h"
#include "bridge/service_messages.h"
#include "bridge/window_timers.h"
#include "common/logging.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"

using namespace engb::bridge;

namespace {
constexpr int kAuthLogType = 8;
constexpr LPARAM kPolicyChangeVersionCheck = 0x10;
}  // namespace

void CService::OnStartup() {
  RunLegacyCleanup();
  {
    // The enclosing block ends the database object's lifetime before policy handling and the
    // version check begin.
    CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
    CAuthLog entry;
    m_bAuthLog = db.GetAuthLog(entry, kAuthLogType);
  }
  LogMessage("CService::OnPolicyChanged start");
  if (m_pHttpServer) HandlePolicyChange(*m_pHttpServer, kPolicyChangeAgentAndMirror);
  LogMessage("CService::OnPolicyChanged end");
  CheckVersion();
  if (!m_alertEvents.running()) m_alertEvents.Start();
}

void CService::OnPolicyChanged(WPARAM flags, LPARAM moreFlags) {
  LogMessage("CService::OnPolicyChanged start");
  if (m_pHttpServer) HandlePolicyChange(*m_pHttpServer, static_cast<std::uint32_t>(flags));
  // Calls the global function, not the member, so a failure here arms no timer and does not
  // lengthen the retry delay. The test is on one bit: 0x12 passes, 0x02 does not.
  if (moreFlags & kPolicyChangeVersionCheck) ::CheckVersion(m_pHttpServer.get(), m_pAuth.get());
  LogMessage("CService::OnPolicyChanged end");
  // Brings a pending retry forward instead of letting it run out. If the check fails again, a new
  // timer starts with the next delay, for example 20 s after an interrupted 8 s wait.
  if (m_nVersionRetryTimer != 0) {
    DisarmTimer(m_hWnd, m_nVersionRetryTimer);
    m_nVersionRetryTimer = 0;
    CheckVersion();
  }
}

// Adds retrying to the global CheckVersion: each failure takes the next, longer delay, and a
// success leaves no new timer.
void CService::CheckVersion() {
  LogMessage("CheckVersion...");
  if (::CheckVersion(m_pHttpServer.get(), m_pAuth.get())) return;
  const int delay = m_versionRetry.Next();
  LogMessage("RetryCheckVersionTimerInterval = %d", delay);
  m_nVersionRetryTimer = SetTimerSeconds(kTimerVersionRetry, static_cast<UINT>(delay));
}
