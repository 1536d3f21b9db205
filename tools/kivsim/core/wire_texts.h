// The texts that kivsim and the service exchange on the loopback channel:
// paths, authentication operations and the plain success reply. Every other
// file takes them from here.
#pragma once

#include <cstdint>

namespace engb::kivsim {

// Paths on both servers (the service's at 127.0.0.1:14107, Kiv's at its own
// port).
inline constexpr char kAuthPath[] = "/auth";
inline constexpr char kSecuredPath[] = "/secured";

// "op" values of authentication requests.
inline constexpr char kOpLogin[] = "login";
inline constexpr char kOpLogout[] = "logout";
inline constexpr char kOpRelogin[] = "relogin";

// Members of the login request and the login reply.
inline constexpr char kMemberOp[] = "op";
inline constexpr char kMemberPubkey[] = "pubkey";
inline constexpr char kMemberKivPort[] = "kiv_port";
inline constexpr char kMemberSuccess[] = "success";
inline constexpr char kMemberAgentId[] = "hx_agent_id";

// Members of the envelope and of the plain command object.
inline constexpr char kMemberVerify[] = "verify";
inline constexpr char kMemberPayload[] = "payload";
inline constexpr char kMemberCommand[] = "command";
inline constexpr char kMemberData[] = "data";
inline constexpr char kMemberEvent[] = "event";

inline constexpr char kSuccessReply[] = "{\"success\": true}";
inline constexpr char kFailureReply[] = "{\"success\": false}";

inline constexpr std::uint16_t kDefaultKivPort = 10107;
inline constexpr std::uint16_t kDefaultServicePort = 14107;
inline constexpr std::uint16_t kDefaultControlPort = 10108;

}  // namespace engb::kivsim
