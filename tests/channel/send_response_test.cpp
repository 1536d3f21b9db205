/*
 * Sends responses over a real loopback connection and compares the bytes that arrive with the
 * expected header and body. Each case gets a fresh SocketPair: SendResponse writes to its server
 * end while a thread reads from the client end.
 */
#include "bridge/channel/send_response.h"

#include "tests/channel/loopback_client.h"
#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace engb;
using namespace engb::test;

namespace {

// A connected pair of loopback sockets.
struct SocketPair {
  unique_socket server;
  std::unique_ptr<LoopbackClient> client;
  SocketPair() {
    unique_socket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 from the zeroed struct, so the system picks a free one; getsockname
    // reads it back for the client.
    int length = sizeof address;
    ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener.get(), 1);
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    client = std::make_unique<LoopbackClient>("127.0.0.1", std::to_string(ntohs(address.sin_port)).c_str());
    // The listen backlog holds the client's connection until accept takes it, so one thread can
    // set up both ends.
    server.reset(::accept(listener.get(), nullptr, nullptr));
  }
};

TEST(SendResponse, FixedHeaderThenTheWholeBody) {
  WinsockSession winsock;
  const struct {
    std::string body;
    bool nullBody;
  } cases[] = {
      {"{\"success\": true}", false},
      {"", false},
      {"", true},
      {std::string(200 * 1024, 'x'), false},  // far beyond 64 KiB
  };
  for (const auto& c : cases) {
    SocketPair pair;
    ASSERT_TRUE(pair.client->connected());
    const std::string header = "HTTP/1.1 200 Code\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(c.body.size()) + "\r\n\r\n";
    std::string received;
    // Reads on its own thread: 200 KiB may be more than the socket buffers hold, and the send
    // would then wait for a reader.
    std::thread reader([&] { received = pair.client->Receive(header.size() + c.body.size()); });
    EXPECT_TRUE(SendResponse(pair.server.get(), c.nullBody ? nullptr : c.body.data(), c.body.size()));
    // Joined before the comparison, because the thread writes received.
    reader.join();
    EXPECT_EQ(received.size(), header.size() + c.body.size());
    EXPECT_EQ(received, header + c.body);
  }
}

TEST(SendResponse, FailsWithoutAConnection) {
  WinsockSession winsock;
  EXPECT_FALSE(SendResponse(INVALID_SOCKET, "x", 1));
}

}  // namespace
