/*
 * Picks the client's row by matching both ends in order; the server's own row for a loopback
 * connection has them swapped and does not match.
 */
#include "bridge/channel/core/tcp_owner.h"

namespace engb::channel {

namespace {
// All 16 address bytes are compared, so for IPv4 the 12 unused ones must be equal too, as the zero
// default leaves them.
bool Same(const TcpEndpoint& a, const TcpEndpoint& b) { return a.port == b.port && a.address == b.address; }
}  // namespace

std::optional<std::uint32_t> FindClientProcess(const std::vector<TcpRow>& rows, const TcpEndpoint& client,
                                               const TcpEndpoint& server) {
  for (const TcpRow& row : rows) {
    if (Same(row.local, client) && Same(row.remote, server)) return row.owningPid;
  }
  return std::nullopt;
}

}  // namespace engb::channel
