// The data texts of the commands the service sends to Kiv: the members of
// the "data" object, without its braces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engb::avcontrol {

inline constexpr char kModuleData[] = "\"module\": \"quenvar_business\"";
inline constexpr char kResetProxyData[] = "\"module\":\"quenvar_business\"";
inline constexpr int kMirrorPort = 4158;

// Mirror on the master agent (port 4158); nothing when it exceeds 511 characters.
std::optional<std::string> SetMirrorData(std::string_view host);
// The 19 protection features disabled, or handed back to the policy.
std::string SetPolicyOverrideData();
std::string ResetPolicyOverrideData();
// Nothing when it exceeds 1023 characters.
std::optional<std::string> RenewAgentIdData(std::string_view agentId);

// What the proxy text needs of the shared proxy record and the policy.
struct ProxyTextInput {
  bool usable = false;  // a proxy is in use, readable and reachable
  std::string host;
  int port = 0;
  int proxyType = 0;
  int authorizationType = 0;
  int source = 0;
  std::string user;      // the policy's, used only with source 1
  std::string password;  // the policy's, used only with source 1
};
// "module" and, for a usable proxy, the "proxy" object: type 4 for proxy
// types 4 to 7 else 0, authorization 1 for 2, 8 for 3, else 0, the password
// in standard Base64.
std::string ProxyData(const ProxyTextInput& input);

// Standard Base64 (RFC 4648, "=" padding, no line breaks).
std::string Base64(std::string_view bytes);

}  // namespace engb::avcontrol
