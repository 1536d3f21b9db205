// Builds a proxy record field by field for the proxy tests.
#pragma once

#include "common/core/proxy_record.h"

#include <cstdint>
#include <string>

namespace engb::proxy {

inline ProxyRecord MakeRecord(std::int16_t mode, std::int16_t source, const std::string& host, std::uint16_t port,
                              std::int16_t type, std::int32_t auth) {
  ProxyRecord r;
  r.mode = mode;
  r.source = source;
  SetHost(r, host);
  r.port = port;
  r.proxyType = type;
  r.authorizationType = auth;
  return r;
}

}  // namespace engb::proxy
