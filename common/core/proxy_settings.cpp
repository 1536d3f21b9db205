/*
 * Builds a proxy record from the policy and the persisted detection result, and turns a usable
 * record into connection options. CreatorRecord starts from zeros, takes the policy's values, then
 * overlays the persisted ones for a detected proxy.
 */
#include "common/core/proxy_settings.h"

namespace engb::proxy {

void FillFromPolicy(ProxyRecord& record, const PolicyProxy& policy) {
  record.mode = policy.mode;
  record.source = policy.source;
  if (record.source != kSourcePolicy) return;
  SetHost(record, policy.server);
  record.port = policy.port;
  record.authorizationType = policy.authenticationRequired ? policy.authenticationType : 0;
}

void ApplyPersisted(ProxyRecord& record, const PersistedProxy& persisted) {
  // The size includes a stored terminator, so 78 characters plus NUL pass, while 80 bytes leave
  // the earlier host in place.
  if (persisted.host && !persisted.host->empty() && persisted.host->size() <= kMaxPersistedHostBytes) {
    SetHost(record, *persisted.host);
  }
  if (persisted.port) record.port = static_cast<std::uint16_t>(*persisted.port & 0xFFFF);
  if (persisted.type) record.proxyType = static_cast<std::int16_t>(*persisted.type & 0xFFFF);
}

PersistedValues ToPersisted(const ProxyRecord& record) {
  PersistedValues values;
  values.host = std::string(HostText(record));
  values.port = record.port;
  // The step through int32 extends the sign; ApplyPersisted later keeps the low 16 bits, 0xFFFF,
  // which give -1 again.
  values.type = static_cast<std::uint32_t>(static_cast<std::int32_t>(record.proxyType));
  return values;
}

ProxyRecord CreatorRecord(const std::optional<PolicyProxy>& policy,
                          const std::function<PersistedProxy()>& readPersisted) {
  ProxyRecord record;
  // With mode 1 or below, not even the policy's mode and source reach the record.
  if (!policy || policy->mode < 2) return record;
  FillFromPolicy(record, *policy);
  if (record.InUse() && record.source > kSourcePolicy) ApplyPersisted(record, readPersisted());
  return record;
}

ConnectionProxyPlan PlanConnection(const std::optional<ProxyRecord>& usable) {
  ConnectionProxyPlan plan;
  if (!usable) return plan;
  plan.direct = false;
  plan.host = std::string(HostText(*usable));
  plan.port = usable->port;
  if (usable->proxyType != kProxyTypeNotSet) plan.proxyType = usable->proxyType;
  plan.authenticate = usable->authorizationType != 0;
  return plan;
}

}  // namespace engb::proxy
