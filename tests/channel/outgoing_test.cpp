/*
 * Tests the commands that the service itself sends to Kiv, with a listener on kKivPort as the
 * receiver. LogIn announces that port and opens the session that seals the commands; a test that
 * only sets the port has no session and so makes the client ask for a login first. Received and
 * relogins show what reached Kiv, and the log shows at which step a command gave up.
 */
#include "bridge/channel/channel_handlers.h"
#include "bridge/channel/channel_state.h"
#include "bridge/channel/outgoing_client.h"
#include "tests/channel/channel_fixture.h"
#include "tests/support/silent_listener.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

using namespace engb;
using namespace engb::test;

namespace {

constexpr int kKivPort = 17107;

class OutgoingTest : public ChannelTest {
 protected:
  // Kiv logged in with its own server on kKivPort.
  void LogIn() {
    LoopbackClient client;
    ASSERT_TRUE(kiv_.Login(client, kKivPort).has_value());
  }
  TestKiv kiv_;
};

// The internal-request handler of the service, reduced to one command.
std::atomic<int> g_commandResult{-1};
// Leaves its result in an atomic because the server calls it while the test thread looks on: 1 for
// sent, 0 for failed, and -1 until a command has ended. Passing server.stopping() lets a stop of
// the server end the command.
bool SendStatusToKiv(SOCKET, const std::string&, const std::string&, CHttpServer& server) {
  COutgoingClient client(server.stopping());
  const bool sent = client.Command(&server.crypto(), "status", "");
  g_commandResult = sent ? 1 : 0;
  return sent;
}

TEST_F(OutgoingTest, CommandIsSealedAndTheReplyOpened) {
  ASSERT_TRUE(kiv_.Serve(kKivPort, TestKiv::OnRelogin::Ignore));
  LogIn();
  kiv_.ReplyWith("{\"success\": true,\"program_version_current\": \"22.9.7\"}");
  COutgoingClient client;
  ASSERT_TRUE(client.Command(&server_->crypto(), "get_update_info", ""));
  EXPECT_EQ(client.Reply(), "{\"success\": true,\"program_version_current\": \"22.9.7\"}");
  // Empty data still gives an object, since the data text is placed between the braces: "" becomes
  // {}.
  EXPECT_EQ(kiv_.Received(), (std::vector<std::string>{"{\"command\": \"get_update_info\",\"data\": {}}"}));

  COutgoingClient forwarded;
  ASSERT_TRUE(forwarded.Command(&server_->crypto(), nullptr, "{\"command\": \"pulse\"}"));
  EXPECT_EQ(kiv_.Received().back(), "{\"command\": \"pulse\"}") << "a complete text goes as it is";
  EXPECT_EQ(kiv_.relogins(), 0);
}

TEST_F(OutgoingTest, LongCommandsAndRepliesGoWhole) {
  ASSERT_TRUE(kiv_.Serve(kKivPort, TestKiv::OnRelogin::Ignore));
  LogIn();
  // Both directions carry more than 10000 characters, so a smaller fixed buffer or a single
  // partial read would show as a shortened text.
  const std::string reply = "{\"success\": true,\"filler\": \"" + std::string(10000, 'r') + "\"}";
  kiv_.ReplyWith(reply);
  const std::string data = "\"module\":\"quenvar_business\",\"filler\": \"" + std::string(10000, 'c') + "\"";
  COutgoingClient client;
  ASSERT_TRUE(client.Command(&server_->crypto(), "set_policy_override", data));
  EXPECT_EQ(kiv_.Received().back(), "{\"command\": \"set_policy_override\",\"data\": {" + data + "}}");
  EXPECT_EQ(client.Reply(), reply);
}

TEST_F(OutgoingTest, PasswordsStayOutOfTheLog) {
  ASSERT_TRUE(kiv_.Serve(kKivPort, TestKiv::OnRelogin::Ignore));
  LogIn();
  COutgoingClient client;
  ASSERT_TRUE(client.Command(&server_->crypto(), "set_proxy",
                             "\"module\":\"quenvar_business\",\"proxy\": {\"user\": \"u\",\"password\": \"c2VjcmV0\"}"));
  EXPECT_THAT(kiv_.Received().back(), testing::HasSubstr("\"password\": \"c2VjcmV0\"")) << "Kiv gets it";
  const auto messages = Messages();
  // All messages are searched, so the value may not appear through some other log line either; the
  // check after it shows that the command is still logged, with the password emptied.
  for (const auto& m : messages) EXPECT_EQ(m.find("c2VjcmV0"), std::string::npos) << m;
  EXPECT_TRUE(Logged("{\"command\": \"set_proxy\",\"data\": {\"module\":\"quenvar_business\",\"proxy\": "
                     "{\"user\": \"u\",\"password\": \"\"}}}"));
}

TEST_F(OutgoingTest, WithoutKivNothingIsSent) {
  channel::SetKivPort(kKivPort);  // nobody listens there
  COutgoingClient client;
  EXPECT_FALSE(client.Command(&server_->crypto(), "status", ""));
  EXPECT_TRUE(Logged("COutgoingClient::OpenConnection() failed"));
  // Nobody is logged in here, but the connection fails before that matters, so no login is asked
  // for.
  EXPECT_FALSE(Logged("COutgoingClient::Sending relogin..."));
}

TEST_F(OutgoingTest, KivThatLogsInAgainLetsTheCommandGoOn) {
  ASSERT_TRUE(kiv_.Serve(kKivPort, TestKiv::OnRelogin::LogIn));
  // Setting only the port tells the client where Kiv listens without giving it a session. Command
  // then asks for a login, waits until TestKiv has made one, and sends the pending command under
  // the new keys, all within one call.
  channel::SetKivPort(kKivPort);
  COutgoingClient client;
  ASSERT_TRUE(client.Command(&server_->crypto(), "get_applied", ""));
  EXPECT_EQ(kiv_.relogins(), 1);
  EXPECT_TRUE(Logged("COutgoingClient::Sending relogin..."));
  EXPECT_EQ(kiv_.Received(), (std::vector<std::string>{"{\"command\": \"get_applied\",\"data\": {}}"}));
}

TEST_F(OutgoingTest, KivThatNeverLogsInEndsTheCommandAfterTheWait) {
  ASSERT_TRUE(kiv_.Serve(kKivPort, TestKiv::OnRelogin::Ignore));
  channel::SetKivPort(kKivPort);
  COutgoingClient client;
  EXPECT_FALSE(client.Command(&server_->crypto(), "status", ""));
  EXPECT_EQ(kiv_.relogins(), 1);
  EXPECT_TRUE(Logged("COutgoingClient::KIV has not connected"));
  EXPECT_TRUE(kiv_.Received().empty());
}

TEST_F(OutgoingTest, ReplyThatCannotBeOpenedFails) {
  ASSERT_TRUE(kiv_.Serve(kKivPort, TestKiv::OnRelogin::Ignore));
  LogIn();
  kiv_.ReplyRaw("{\"payload\": \"abc\"}");
  COutgoingClient client;
  EXPECT_FALSE(client.Command(&server_->crypto(), "status", ""));
  EXPECT_EQ(client.Reply(), "{\"payload\": \"abc\"}") << "the raw reply stays";
  EXPECT_TRUE(Logged("CSecuredDataFromKiv::ParseSecuredData(verify or payload not present)"));
  EXPECT_TRUE(Logged("CSecuredResponseFromKiv::ParseSecuredResponse(sdfb.ParseSecuredData) failed"));
}

TEST_F(OutgoingTest, EmptyReplyIsNoReply) {
  ASSERT_TRUE(kiv_.Serve(kKivPort, TestKiv::OnRelogin::Ignore));
  LogIn();
  kiv_.ReplyRaw("");
  COutgoingClient client;
  EXPECT_FALSE(client.Command(&server_->crypto(), "status", ""));
  EXPECT_FALSE(client.HasReply());
  EXPECT_EQ(kiv_.Received().size(), 1u) << "Kiv got the command and answered with nothing";
  EXPECT_TRUE(Logged("CSecuredResponseFromKiv::ParseSecuredResponse(szReplyBuffer) failed"));
  // An empty reply is turned away before it gets to the JSON parser, so the parser's message must
  // be absent.
  EXPECT_FALSE(Logged("CSecuredDataFromKiv::ParseSecuredData(Parse failed)"));
}

TEST_F(OutgoingTest, StopDuringTheReloginWaitEndsItAtTheNextPoll) {
  ASSERT_TRUE(kiv_.Serve(kKivPort, TestKiv::OnRelogin::Ignore));  // never logs in
  channel::SetKivPort(kKivPort);
  std::atomic<bool> stop{false};
  // Starts as true so that only a Command that really returned false can meet the check below.
  bool sent = true;
  std::thread command([&] {
    COutgoingClient client(&stop);
    sent = client.Command(&server_->crypto(), "status", "");
  });
  // Kiv has the re-login request; once its answer is read (well within half
  // a second), the command polls for a login for about 4 seconds.
  WaitUntil([this] { return kiv_.relogins() > 0; });
  ::Sleep(500);
  stop = true;
  command.join();
  // Checked only after the join, since leaving the test while the thread is joinable would
  // terminate the process. The join also makes the plain bool written by the thread readable here.
  ASSERT_EQ(kiv_.relogins(), 1);
  EXPECT_TRUE(Logged("COutgoingClient::Sending relogin..."));
  EXPECT_FALSE(sent);
  EXPECT_FALSE(Logged("COutgoingClient::KIV has not connected")) << "the wait ended at the stop, not after 20 polls";
  EXPECT_TRUE(kiv_.Received().empty());
}

TEST_F(OutgoingTest, StoppingTheServerEndsACommandThatKivNeverAnswers) {
  SilentListener kiv(kKivPort);
  ASSERT_TRUE(kiv.listening());
  LogIn();
  ChannelHandlers handlers;
  handlers.internalRequest = SendStatusToKiv;
  SetChannelHandlers(handlers);
  g_commandResult = -1;
  LoopbackClient caller;
  ASSERT_TRUE(caller.Send("GET /status HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(WaitLogged("{\"command\": \"status\",\"data\": {}}")) << "the command is on its way";

  std::atomic<bool> stopped{false};
  // The stop runs on a thread of its own so that the test can time it and, should it hang, free it
  // by closing Kiv's side.
  std::thread stopper([&] {
    server_->StopListening();
    stopped = true;
  });
  const ULONGLONG deadline = ::GetTickCount64() + 30000;
  while (!stopped && ::GetTickCount64() < deadline) ::Sleep(50);
  // Sampled before the close, which may let a stuck stop finish and would then hide the failure.
  const bool stoppedInTime = stopped;
  kiv.Close();  // ends the exchange if the stop did not
  stopper.join();
  // The handlers outlive this test's server, so they are put back to empty for the tests that
  // follow, once the stop is over.
  SetChannelHandlers(ChannelHandlers{});
  EXPECT_TRUE(stoppedInTime) << "the stop waited for Kiv's answer";
  EXPECT_EQ(g_commandResult, 0);
}

}  // namespace
