// The bodies of Kiv's authentication requests to the service ("/auth":
// login and logout), the service's login reply, and the requests that the
// service sends to Kiv's own "/auth" (re-login).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engb::kivsim {

// How the login announces Kiv's port: as a JSON number (what Kiv does), as
// a JSON text, or not at all. The last two exist to exercise the service.
enum class PortForm { Number, Text, Absent };

struct LoginOptions {
  PortForm portForm = PortForm::Number;
  bool sendPublicKey = true;  // false: the login carries no "pubkey"
};

// "number", "text", "none".
std::optional<PortForm> ParsePortForm(std::string_view text);
const char* PortFormName(PortForm form);

// {"op": "login", "pubkey": "<key>", "kiv_port": <port>} as the options say.
std::string LoginBody(std::string_view publicKey, std::uint16_t kivPort, const LoginOptions& options);
// {"op": "logout"}
std::string LogoutBody();

struct LoginReply {
  std::string publicKey;
  std::string agentId;  // empty when the reply names none
};

// The service's login reply: a JSON object with "success" true and a string
// "pubkey"; "hx_agent_id" is taken when it is a string. On failure *error
// says why.
std::optional<LoginReply> ParseLoginReply(std::string_view text, std::string* error);

// The "op" of an authentication request; nothing when the body is not a
// JSON object with a string "op".
std::optional<std::string> AuthOp(std::string_view body);

}  // namespace engb::kivsim
