// The Windows build of the other bitness, whose programs the tests start:
// its bin folder, and whether this machine can start them at all.
#pragma once

#include <optional>
#include <string>

namespace engb::test {

inline constexpr int kOwnBits = static_cast<int>(sizeof(void*) * 8);
inline constexpr int kPeerBits = kOwnBits == 64 ? 32 : 64;

// The other build's bin folder, ending with a backslash: ENGB_PEER_BIN from
// the environment, else the folder this build was configured with (a Unix
// path, which Wine reaches through drive Z:).
std::wstring PeerBin();

// Why the other build's programs cannot be used here, or nothing when its
// bitness_peer starts and reports the other bitness.
std::optional<std::string> PeerUnavailable();

}  // namespace engb::test
