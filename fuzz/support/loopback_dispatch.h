// The loopback server's handling of one connection, for the request
// harnesses: its buffer, and a dispatcher that treats each request the way
// the server's connection threads do, with the checks every request handed
// on must pass.
#pragma once

#include "bridge/channel/core/request_framing.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace engb::fuzz {

// What one connection keeps between reads.
using ConnectionBuffer = channel::RequestBuffer;
inline std::size_t Buffered(const ConnectionBuffer& buffer) { return buffer.size(); }

// Checks the request (one header part within its cap, exactly Content-Length
// body bytes, within the request cap, and a parsed target that is the
// request line's own text), then answers as the server would: browser
// requests drop the connection; a request without a usable target, or one
// its handler refuses, stops the assembly (0); others count 1.
int DispatchLikeServer(std::string_view request, std::size_t headerLength);

}  // namespace engb::fuzz
