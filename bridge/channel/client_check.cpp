/*
 * Decides whether connecting processes are checked, first by Windows release and then by policy,
 * so the database is not opened where the check is unavailable.
 */
#include "bridge/channel/client_check.h"

#include "bridge/channel/core/windows_version.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"

#include <windows.h>

namespace {

constexpr int kPolicyInForce = -1;

// The running Windows release; zeros when it cannot be read.
OSVERSIONINFOEXW ReadVersion() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
    // A refused extended structure is cleared and retried with the smaller base size, which leaves
    // the extended fields at zero.
    version = {};
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
  }
  return version;
}

}  // namespace

bool EvaluateClientCheck() {
  const OSVERSIONINFOEXW version = ReadVersion();
  if (engb::channel::ClientCheckUnavailable(version.dwMajorVersion, version.dwMinorVersion)) return false;
  CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
  CPolicy policy;
  if (!db.GetPolicy(policy, kPolicyInForce)) return true;
  return policy.IsClientVerificationEnabled();
}
