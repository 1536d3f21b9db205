/*
 * Checks how a connection is traced to the process at its client end, using hand-made rows of
 * local endpoint, remote endpoint and process number, and for which Windows versions that check
 * counts as unavailable.
 */
#include "bridge/channel/core/tcp_owner.h"
#include "bridge/channel/core/windows_version.h"

#include <gtest/gtest.h>

namespace engb::channel {
namespace {

TcpEndpoint V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
  TcpEndpoint e;
  e.address = {a, b, c, d};
  e.port = port;
  return e;
}

TEST(TcpOwner, TheClientsSideOfTheConnectionNamesTheProcess) {
  const TcpEndpoint server = V4(127, 0, 0, 1, 0x3B37);
  const TcpEndpoint client = V4(127, 0, 0, 1, 0xA1C3);
  const std::vector<TcpRow> rows = {
      {V4(0, 0, 0, 0, 0x3B37), V4(0, 0, 0, 0, 0), 100},  // the listener
      {server, client, 100},                             // the server's side
      {V4(127, 0, 0, 1, 0xA1C4), server, 300},           // another client
      {client, server, 200},                             // the client's side
      {client, server, 400},                             // a later duplicate
  };
  // The same connection appears twice, once from each side. Only a row with the client as local
  // and the server as remote end counts, so 100 is passed over, and the first such row wins, 200
  // before 400.
  EXPECT_EQ(FindClientProcess(rows, client, server), std::optional<std::uint32_t>(200));
  EXPECT_EQ(FindClientProcess(rows, V4(127, 0, 0, 1, 0xBEEF), server), std::nullopt);
  EXPECT_EQ(FindClientProcess({}, client, server), std::nullopt);
}

TEST(TcpOwner, Ipv6AddressesCompareByteForByte) {
  TcpEndpoint server, client, other;
  server.address[15] = 1;
  server.port = 0x3B37;
  client = server;
  client.port = 0x1234;
  other = client;
  // This address differs from the client's in its first byte alone and its row comes first, so a
  // comparison that left out that byte would give 5.
  other.address[0] = 0xFE;
  const std::vector<TcpRow> rows = {{other, server, 5}, {client, server, 7}};
  EXPECT_EQ(FindClientProcess(rows, client, server), std::optional<std::uint32_t>(7));
}

TEST(ClientCheck, UnavailableOnXpServer2003AndVistaOnly) {
  const struct {
    unsigned major, minor;
    bool unavailable;
  } cases[] = {{5, 0, false}, {5, 1, true}, {5, 2, true}, {6, 0, true}, {6, 1, false}, {6, 2, false}, {10, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(ClientCheckUnavailable(c.major, c.minor), c.unavailable) << c.major << "." << c.minor;
}

}  // namespace
}  // namespace engb::channel
