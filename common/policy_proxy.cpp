/*
 * Both readers go through one helper that opens the policy database, fetches the policy in force
 * and closes the database before any field is used. The fields are then copied out of a local
 * CPolicy, and a failed read ends in an empty result.
 */
#include "common/policy_proxy.h"

#include "common/outside/rulestore.h"
#include "common/policy_access.h"

namespace engb {

namespace {

constexpr int kPolicyInForce = -1;

bool ReadPolicyInForce(CPolicy& policy) {
  // The pointer from c_str() is valid only within this declaration, because the temporary string
  // is destroyed at its end.
  CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
  const bool read = db.GetPolicy(policy, kPolicyInForce);
  db.CloseDB();
  return read;
}

}  // namespace

std::optional<proxy::PolicyProxy> ReadPolicyProxy() {
  CPolicy policy;
  if (!ReadPolicyInForce(policy)) return std::nullopt;
  proxy::PolicyProxy settings;
  settings.mode = policy.GetProxyMode();
  settings.source = policy.GetProxySource();
  settings.server = policy.GetProxyServerName();
  settings.port = policy.GetProxyServerPort();
  settings.authenticationType = policy.GetProxyAuthenticationType();
  settings.authenticationRequired = policy.IsProxyAuthenticationRequired();
  settings.script = policy.GetProxyScript();
  settings.browser = policy.GetProxyBrowser();
  return settings;
}

ProxyCredentials ReadPolicyProxyCredentials() {
  CPolicy policy;
  if (!ReadPolicyInForce(policy)) return {};
  return ProxyCredentials{policy.GetProxyServerUsername(), policy.GetProxyServerPassword()};
}

}  // namespace engb
