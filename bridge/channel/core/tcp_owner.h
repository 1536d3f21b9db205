// Finding the process at the other end of an accepted loopback connection in
// the system's TCP connection tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace engb::channel {

// One end of a connection: address (4 bytes for IPv4, 16 for IPv6, in
// network order) and port in network byte order, as the tables hold them.
struct TcpEndpoint {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;  // network byte order
};

struct TcpRow {
  TcpEndpoint local;
  TcpEndpoint remote;
  std::uint32_t owningPid = 0;
};

// The owner of the first row whose local end is the client's end and whose
// remote end is the server's end: the client's side of the connection.
std::optional<std::uint32_t> FindClientProcess(const std::vector<TcpRow>& rows, const TcpEndpoint& client,
                                               const TcpEndpoint& server);

}  // namespace engb::channel
