// The proxy settings of the policy in force, read from the policy database.
//
// Each call opens its own CPolicyDB for reading, reads the policy in force
// and closes the database again. The credentials are a separate call so
// that they are read only by the code that sends them, when it sends them.
#pragma once

#include "common/core/proxy_settings.h"

#include <optional>
#include <string>

namespace engb {

// Empty when the policy cannot be read.
std::optional<proxy::PolicyProxy> ReadPolicyProxy();

struct ProxyCredentials {
  std::string user;
  std::string password;
};

// The policy's proxy user name and password; both empty when the policy
// cannot be read.
ProxyCredentials ReadPolicyProxyCredentials();

}  // namespace engb
