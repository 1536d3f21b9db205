// How the proxy record is made and used: filling it from the policy, the
// detection result kept in the registry, what the process that creates the
// shared record puts into it, and which proxy options a new connection gets.
//
// Credentials are not part of any of these values: the policy's proxy user
// name and password are read from the policy database by the connection that
// sends them, and nowhere else.
#pragma once

#include "common/core/proxy_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engb::proxy {

// The proxy part of the policy in force, without the credentials.
struct PolicyProxy {
  std::int16_t mode = 0;
  std::int16_t source = 0;
  std::string server;
  std::uint16_t port = 0;
  std::int32_t authenticationType = 0;
  bool authenticationRequired = false;
  // Where a detected proxy comes from: the script address (source 3) and the
  // browser choice (source 2: 1 Internet Explorer, 2 and 3 Firefox, 4 Opera).
  std::string script;
  int browser = 0;
};

// mode and source from the policy; for source 1 (address given in the
// policy) also host (at most 79 characters), port, and authorizationType
// (the policy's type when authentication is required, else 0). Other fields
// are left as they are.
void FillFromPolicy(ProxyRecord& record, const PolicyProxy& policy);

// The last detected proxy as the registry keeps it. Each member is empty
// when its value is missing or unreadable.
struct PersistedProxy {
  std::optional<std::string> host;  // the bytes as stored, terminator included when stored
  std::optional<std::uint32_t> port;
  std::optional<std::uint32_t> type;
};

// Longest "Host" value that is taken, in bytes with its terminator.
inline constexpr std::size_t kMaxPersistedHostBytes = kMaxHostLength;

// Overwrites host (only when the stored value has 1 to 79 bytes), port and
// proxyType (the low 16 bits of each value) with what is present.
void ApplyPersisted(ProxyRecord& record, const PersistedProxy& persisted);

// What Close keeps in the registry: the host text, the port zero-extended and
// proxyType sign-extended (-1 is stored as 0xFFFFFFFF).
struct PersistedValues {
  std::string host;
  std::uint32_t port = 0;
  std::uint32_t type = 0;
};
PersistedValues ToPersisted(const ProxyRecord& record);

// A detected proxy (source above 1) is kept across restarts.
inline bool ShouldPersist(const ProxyRecord& record) { return record.source > 1; }

// The record that the process creating the shared record writes into it.
// policy: empty when the policy cannot be read. readPersisted is called only
// when the persisted detection result applies (a proxy in use whose address
// is not given in the policy).
ProxyRecord CreatorRecord(const std::optional<PolicyProxy>& policy,
                          const std::function<PersistedProxy()>& readPersisted);

// The proxy options of one new connection.
struct ConnectionProxyPlan {
  // No proxy at all: CURLOPT_PROXY set to the empty text (which also keeps
  // libcurl from taking one from the environment).
  bool direct = true;
  std::string host;
  std::uint16_t port = 0;
  // CURLOPT_PROXYTYPE; empty leaves libcurl's default.
  std::optional<long> proxyType;
  // Authenticate with any method and the policy's credentials; otherwise
  // CURLOPT_PROXYAUTH is 0.
  bool authenticate = false;
};

// usable: the shared record when a proxy is in use and reachable, else empty.
ConnectionProxyPlan PlanConnection(const std::optional<ProxyRecord>& usable);

}  // namespace engb::proxy
