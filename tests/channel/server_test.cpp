/*
 * Drives a CHttpServer in this process over real loopback connections and judges it mainly by the
 * messages it logs. A typical test starts a server, sends raw request bytes through LoopbackClient
 * and then waits for or counts exact log lines, since the handlers run on the server's side. The
 * fixture gives each test a log of its own, so the counts start at zero.
 */
#include "bridge/channel/http_server.h"

#include "common/logging.h"
#include "tests/channel/loopback_client.h"
#include "tests/support/win_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <psapi.h>

#include <algorithm>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;

namespace {

// A server in this process, logging into a file of its own.
class ServerTest : public testing::Test {
 protected:
  // Runs before a test creates its server, so the messages of the start land in this log too.
  void SetUp() override { SetLogFilePath(dir_.File(L"server.log").c_str()); }

  std::vector<std::string> Messages() const {
    return TaggedMessages(Lines(ReadFile(dir_.File(L"server.log"))), "TEST > ");
  }
  // Compares whole messages, so a line that merely contains the text does not count.
  size_t Count(const std::string& message) const {
    const auto m = Messages();
    return static_cast<size_t>(std::count(m.begin(), m.end(), message));
  }
  // Reads the log again every 20 ms until the message has appeared at least n times. n is a total
  // since the test began, not the number still to come: after five connections, waiting for one
  // more passes 6.
  bool WaitForCount(const std::string& message, size_t n, DWORD timeoutMs = 10000) const {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (Count(message) < n) {
      // Checked only after the count has fallen short, so a message that is already there succeeds
      // even with a time-out of 0.
      if (::GetTickCount64() > deadline) return false;
      ::Sleep(20);
    }
    return true;
  }

  // The process's private bytes: its commit charge, which Windows reports
  // as PagefileUsage and PrivateUsage alike (Wine fills only the first).
  static SIZE_T PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
  }
  // True when the peer closed or reset the connection (not a receive time-out).
  static bool ConnectionEnded(LoopbackClient& client) {
    char byte;
    // Received bytes are thrown away one at a time until recv reports what lies behind them: 0 is
    // an orderly close, a negative value an error such as a reset.
    for (;;) {
      const int got = ::recv(client.get(), &byte, 1, 0);
      if (got == 0) return true;
      if (got < 0) return ::WSAGetLastError() != WSAETIMEDOUT;
    }
  }

  // A member, so that Winsock is started before the test body runs and ends only after the body's
  // servers and clients are destroyed.
  WinsockSession winsock_;
  TempDir dir_;
};

TEST_F(ServerTest, ListensOnBothLoopbackAddressesAndStopsCleanly) {
  CHttpServer server(nullptr, nullptr, 0, false);
  ASSERT_TRUE(server.StartListening());
  EXPECT_EQ(Count("Kiv::CHttpServer::StartListening()"), 1u);
  // ::1 is optional: the test accepts two sockets, or one socket together with the logged failure
  // for ::1.
  const bool ipv6 = server.listeningSockets() == 2;
  EXPECT_EQ(Count("m_nNumListeningSockets = " + std::to_string(server.listeningSockets())), 1u);
  if (!ipv6) {
    EXPECT_EQ(Count("Unable to start listening on ::1"), 1u);
  }

  LoopbackClient v4("127.0.0.1");
  EXPECT_TRUE(v4.connected());
  if (ipv6) {
    LoopbackClient v6("::1");
    EXPECT_TRUE(v6.connected());
  }
  server.StopListening();
  EXPECT_EQ(Count("ListeningThread ending."), 1u);
  LoopbackClient refused("127.0.0.1");
  EXPECT_FALSE(refused.connected()) << "nothing listens after the stop";
}

TEST_F(ServerTest, RunningMarkerExistsWhileListening) {
  // Opens the mutex by name and does not create it, so the handle stays empty unless somebody
  // already holds the name.
  auto marker = [] { return unique_handle(::OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\_AEROLUME_AGENT_RUNNING_")); };
  ASSERT_FALSE(marker()) << "nothing else may hold it here";
  CHttpServer server(nullptr, nullptr, 0, false);
  ASSERT_TRUE(server.StartListening());
  {
    // These handles must close with the block. A named mutex lives as long as any handle to it is
    // open, so one left over would keep the marker alive past StopListening.
    const unique_handle held = marker();
    EXPECT_TRUE(held) << "other products find the running bridge by this name";
    unique_handle notOwned(::OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\_AEROLUME_AGENT_RUNNING_"));
    // With a time-out of 0 the wait succeeds only if no other thread owns the mutex. It also makes
    // this thread the owner, hence the release that follows.
    EXPECT_EQ(::WaitForSingleObject(notOwned.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "nobody owns it";
    ::ReleaseMutex(notOwned.get());
  }
  server.StopListening();
  EXPECT_FALSE(marker()) << "gone after StopListening";
}

TEST_F(ServerTest, RequestsAreCutFromTheStreamAndRoutedByTheirLastPathElement) {
  CHttpServer server(nullptr, nullptr, 0, false);
  ASSERT_TRUE(server.StartListening());
  LoopbackClient client;
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(WaitForCount("Kiv connected (0)", 1));

  // A request split across reads is dispatched once, when its body is complete.
  ASSERT_TRUE(client.Send("POST /v1/auth HTTP/1.1\r\nContent-Le"));
  ::Sleep(100);
  // The first cut goes through the header name itself, the second through the body: 4 bytes are
  // announced and only "ab" has come, so nothing may be dispatched yet.
  ASSERT_TRUE(client.Send("ngth: 4\r\n\r\nab"));
  ::Sleep(100);
  EXPECT_EQ(Count("Kiv command = auth"), 0u);
  ASSERT_TRUE(client.Send("cd"));
  EXPECT_TRUE(WaitForCount("Kiv command = auth", 1));

  // The handler did not succeed, so the second of two pipelined requests
  // waits for the next bytes on the connection.
  ASSERT_TRUE(client.Send("POST /SECURED HTTP/1.1\r\n\r\nGET /status?key=1 HTTP/1.1\r\n\r\n"));
  EXPECT_TRUE(WaitForCount("Kiv command = SECURED", 1));
  ::Sleep(100);
  EXPECT_EQ(Count("Kiv command = status"), 0u);
  // This request serves as the next bytes: its arrival makes the server look at its buffer again
  // and dispatch the waiting status request.
  ASSERT_TRUE(client.Send("GET noslash HTTP/1.1\r\n\r\n"));
  EXPECT_TRUE(WaitForCount("Kiv command = status", 1));
  EXPECT_EQ(Count("Kiv command = noslash"), 0u) << "a request line without a slash is ignored";
}

TEST_F(ServerTest, BadInputAndBrowserRequestsDropTheConnection) {
  CHttpServer server(nullptr, nullptr, 0, false);
  ASSERT_TRUE(server.StartListening());
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"long Content-Length", "POST /auth HTTP/1.1\r\nContent-Length: 123456789\r\n\r\n"},
      {"negative Content-Length", "POST /auth HTTP/1.1\r\nContent-Length: -1\r\n\r\n"},
      {"endless header", "GET /x HTTP/1.1\r\nX: " + std::string(70 * 1024, 'x')},
      {"Origin", "POST /auth HTTP/1.1\r\nOrigin: https://example.com\r\nContent-Length: 2\r\n\r\n{}"},
      {"Sec-Fetch-Site", "GET /status?key=1 HTTP/1.1\r\nSec-Fetch-Site: cross-site\r\n\r\n"},
      {"foreign Host", "GET /status?key=1 HTTP/1.1\r\nHost: rebound.example:14107\r\n\r\n"},
  };
  for (const auto& c : cases) {
    LoopbackClient client;
    ASSERT_TRUE(client.connected()) << c.what;
    // The result is ignored, because the server may drop the connection while the 70 KiB header is
    // still being sent.
    client.Send(c.bytes);
    EXPECT_TRUE(client.ClosedByServer()) << c.what;
  }
  // Five of the six cases name auth or status, so two counts of 0 show that those requests reached
  // no handler.
  EXPECT_EQ(Count("Kiv command = auth"), 0u);
  EXPECT_EQ(Count("Kiv command = status"), 0u);
  // The Origin, Sec-Fetch-Site and foreign Host cases log this; the three with unusable framing
  // are dropped without it.
  EXPECT_EQ(Count("Request from a web browser - dropped."), 3u);
}

TEST_F(ServerTest, StreamOfUnroutableRequestsIsDroppedAtTheCapWhileOthersAreServed) {
  CHttpServer server(nullptr, nullptr, 0, false);
  ASSERT_TRUE(server.StartListening());
  LoopbackClient warmUp;  // the first connection's thread and buffers exist before the measurement
  ASSERT_TRUE(warmUp.Send("GET /warm HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(WaitForCount("Kiv command = warm", 1));
  const SIZE_T before = PrivateBytes();

  // "P" has no "/": each request fails, and every receive dispatches one and
  // keeps the rest. 800,000 of them are about 4 MB.
  LoopbackClient flood;
  ASSERT_TRUE(flood.connected());
  std::string block;
  // 10,000 requests of 5 bytes make a block of 50,000 bytes.
  for (int i = 0; i < 10000; ++i) block += "P\r\n\r\n";
  size_t sent = 0;
  // A failed Send ends the loop early, as is expected once the server has dropped the connection;
  // sent counts only the blocks before that.
  for (int i = 0; i < 80 && flood.Send(block); ++i) sent += block.size();
  EXPECT_TRUE(ConnectionEnded(flood)) << "dropped by the service (" << sent << " bytes were sent)";

  // Another connection is served, and the dropped one's buffer is gone.
  LoopbackClient next;
  ASSERT_TRUE(next.connected());
  ASSERT_TRUE(next.Send("GET /ping HTTP/1.1\r\n\r\n"));
  EXPECT_TRUE(WaitForCount("Kiv command = ping", 1));
  const SIZE_T after = PrivateBytes();
  // The margin of 2 MiB leaves room for ordinary growth, yet is well below the 4 MB offered, so a
  // buffer that had kept the whole flood would show.
  EXPECT_LT(after, before + 2 * 1024 * 1024) << "private bytes before " << before << ", after " << after;
  server.StopListening();
}

TEST_F(ServerTest, StopListeningEndsEveryOpenConnection) {
  CHttpServer server(nullptr, nullptr, 0, false);
  ASSERT_TRUE(server.StartListening());
  std::vector<std::unique_ptr<LoopbackClient>> clients;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<LoopbackClient>());
    ASSERT_TRUE(clients.back()->connected());
  }
  // Waits until the server itself has logged all five: a client can already be connected while its
  // connection still sits in the listen backlog.
  ASSERT_TRUE(WaitForCount("Kiv connected (0)", 5));
  // 10 bytes are announced and 4 sent, so the server is still waiting for 6 when the stop comes.
  clients[0]->Send("POST /auth HTTP/1.1\r\nContent-Length: 10\r\n\r\nhalf");  // a request in flight

  server.StopListening();
  for (auto& client : clients) EXPECT_TRUE(client->ClosedByServer());
  EXPECT_EQ(Count("ListeningThread ending."), 1u) << testing::PrintToString(Messages());

  // A second start opens fresh sockets; connections of the first are gone.
  ASSERT_TRUE(server.StartListening());
  ASSERT_TRUE(server.StartListening()) << "a start on a running server stops it first";
  // One from StopListening above, one from the start that found the server running.
  EXPECT_EQ(Count("ListeningThread ending."), 2u);
  LoopbackClient again;
  EXPECT_TRUE(again.connected());
  EXPECT_TRUE(WaitForCount("Kiv connected (0)", 6));
}

TEST_F(ServerTest, ConnectionsThatEndOnTheirOwnAreReaped) {
  CHttpServer server(nullptr, nullptr, 0, false);
  ASSERT_TRUE(server.StartListening());
  // Each client goes out of scope at the end of its round, so the connections end one by one while
  // the server keeps listening.
  for (int i = 0; i < 20; ++i) {
    LoopbackClient client;
    ASSERT_TRUE(client.connected());
    client.Send("GET /ping HTTP/1.1\r\n\r\n");
  }
  // A request may be handled after its client has gone, so the test waits for the total and not in
  // each round.
  EXPECT_TRUE(WaitForCount("Kiv command = ping", 20));
  server.StopListening();
}

TEST_F(ServerTest, ClientCheckRejectsWithoutAnsweringAndSaysWhy) {
  CHttpServer server(nullptr, nullptr, 0, true);
  ASSERT_TRUE(server.StartListening());
  LoopbackClient client;
  ASSERT_TRUE(client.connected());
  EXPECT_TRUE(client.ClosedByServer()) << "closed before any byte is read";
  const auto messages = Messages();
  // Either reason will do: the system may not name the owner of the connection, or it names this
  // process, which is then not trusted.
  const bool noPid = Count("Unable to get client pid - rejected.") == 1;
  const bool untrusted = std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
    // The text between the brackets varies, so only the parts around it are matched.
    return m.rfind("Untrusted client (", 0) == 0 && m.find(") - rejected.") != std::string::npos;
  });
  EXPECT_TRUE(noPid || untrusted) << testing::PrintToString(messages);
  EXPECT_EQ(Count("Kiv connected (0)"), 0u);
}

}  // namespace
