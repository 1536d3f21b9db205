/*
 * Drives the server over loopback connections through login, sealed commands and logout, and
 * checks the answers, the log and the journals. TestKiv plays the other side: its Login exchanges
 * keys through /auth, after which Seal and Open wrap the texts that go through /secured. The
 * session belongs to the server and not to a connection, so a login on one connection replaces a
 * session opened on another. SecuredTest logs in during SetUp, so its tests begin with an open
 * session.
 */
#include "bridge/channel/channel_state.h"
#include "bridge/channel/engine_events.h"
#include "bridge/channel/secured_message.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "tests/channel/channel_fixture.h"

#include <gmock/gmock.h>

#include <rapidjson/document.h>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;

namespace {

constexpr char kThisDevice[] = "5b0e6a8c-2f41-4d7e-9c3a-1e2f3a4b5c6d";

// The body goes in unchanged, spacing included, so it must be valid JSON itself; tests use this to
// see whether the service rewrites the text.
std::string Event(const std::string& name, const std::string& body) {
  return "{\"command\": \"event\",\"data\": {\"event\": {\"" + name + "\": " + body + "}}}";
}

class HandshakeTest : public ChannelTest {};

TEST_F(HandshakeTest, LoginExchangesKeysAndNamesTheAgent) {
  TestKiv kiv;
  LoopbackClient client;
  ASSERT_TRUE(client.connected());
  const auto reply = kiv.Login(client, 12000);
  ASSERT_TRUE(reply.has_value());
  rapidjson::Document document;
  document.Parse(reply->c_str());
  ASSERT_TRUE(document.IsObject()) << *reply;
  EXPECT_TRUE(document["success"].GetBool());
  const std::string serviceKey = document["pubkey"].GetString();
  EXPECT_FALSE(serviceKey.empty());
  EXPECT_EQ(*reply, "{\"success\": true,\"pubkey\": \"" + serviceKey + "\",\"hx_agent_id\": \"" + kThisDevice + "\"}")
      << "the reply's exact text";
  EXPECT_EQ(kiv.agentId(), kThisDevice);
  EXPECT_EQ(channel::KivPort(), 12000) << "later commands go to the announced port";
  EXPECT_TRUE(server_->crypto().LoggedIn());
  EXPECT_TRUE(Logged("Auth.op = login"));

  // Both sides now read each other.
  ASSERT_TRUE(client.Request("POST", "/secured", kiv.Seal("{\"command\": \"status\"}")));
  const auto answer = client.ReadResponse();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(kiv.Open(*answer), std::optional<std::string>("{\"success\": true}"));
}

TEST_F(HandshakeTest, LoginWithoutAKeyIsAnsweredButOpensNoSession) {
  TestKiv kiv;
  LoopbackClient client;
  ASSERT_TRUE(kiv.Login(client, -1, /*withKey=*/false).has_value()) << "the reply is still sent";
  EXPECT_FALSE(server_->crypto().LoggedIn());
  // Seal still yields a text here, but the server has no session to open it with, so the command
  // ends at decryption.
  ASSERT_TRUE(client.Request("POST", "/secured", kiv.Seal("{\"command\": \"status\"}")));
  EXPECT_FALSE(client.ReadResponse(1000).has_value());
  EXPECT_TRUE(Logged("CSecuredCommandFromKiv::ParseSecuredCommand(DecryptString) failed"));
}

TEST_F(HandshakeTest, PortOnlyFromAnInteger) {
  channel::SetKivPort(10107);
  const struct {
    std::string port;
    int expected;
  } cases[] = {{"\"12000\"", 10107}, {"12000.0", 10107}, {"1e4", 10107}, {"65537", 1}, {"12345", 12345}, {"", 10107}};
  // Only a JSON integer counts: the string, 12000.0 and 1e4 leave 10107 in place. An integer keeps
  // its low 16 bits, so 65537 becomes 1.
  for (const auto& c : cases) {
    LoopbackClient client;
    const std::string port = c.port.empty() ? "" : ",\"kiv_port\": " + c.port;  // "": absent
    // The port is stored although the op is unknown, so the rows need no login to show their
    // effect.
    ASSERT_TRUE(client.Request("POST", "/auth", "{\"op\": \"bogus\"" + port + "}"));
    EXPECT_FALSE(client.ReadResponse(500).has_value()) << "an unknown op gets no answer";
    EXPECT_EQ(channel::KivPort(), c.expected) << c.port;
    // Without this reset the 12345 of one row would still be set in the next, which expects an
    // absent port to change nothing.
    channel::SetKivPort(10107);
  }
}

TEST_F(HandshakeTest, MalformedRequestsGetNoAnswer) {
  LoopbackClient client;
  // The bodies fail at different depths: no JSON at all, JSON that is not an object, and an object
  // without "op".
  for (const char* body : {"not json", "[1,2]", "{\"pubkey\": \"x\"}"}) {
    ASSERT_TRUE(client.Request("POST", "/auth", body));
    EXPECT_FALSE(client.ReadResponse(500).has_value()) << body;
  }
  EXPECT_TRUE(Logged("CAuthRequest::ParseAuthRequest (op not present)"));
  EXPECT_TRUE(Logged("ParseAuthRequest failed"));
  // The connection is still served.
  TestKiv kiv;
  EXPECT_TRUE(kiv.Login(client, -1).has_value());
}

TEST_F(HandshakeTest, LogoutEndsTheSessionAndSecondLoginReplacesTheFirst) {
  TestKiv kiv;
  LoopbackClient client;
  ASSERT_TRUE(client.Request("POST", "/auth", "{\"op\": \"logout\"}"));
  EXPECT_FALSE(client.ReadResponse(500).has_value()) << "no session: nothing to encrypt the answer with";

  ASSERT_TRUE(kiv.Login(client, -1).has_value());
  // Sealed while the first session holds, but sent only after the second login has replaced it.
  const std::string oldSession = kiv.Seal("{\"command\": \"status\"}");
  TestKiv second;
  ASSERT_TRUE(second.Login(client, -1).has_value());
  ASSERT_TRUE(client.Request("POST", "/secured", oldSession));
  EXPECT_FALSE(client.ReadResponse(500).has_value()) << "the first session's texts are no longer read";

  ASSERT_TRUE(client.Request("POST", "/auth", "{\"op\": \"logout\"}"));
  const auto bye = client.ReadResponse();
  ASSERT_TRUE(bye.has_value());
  // The goodbye is sealed with the session it ends, so the second client can still open it
  // although the server is already logged out.
  EXPECT_EQ(second.Open(*bye), std::optional<std::string>("{\"success\": true}"));
  EXPECT_FALSE(server_->crypto().LoggedIn());
}

TEST_F(HandshakeTest, LoginRacingALogoutKeepsItsSession) {
  // Kiv logs out on one connection and logs in again on another while the
  // binding is busy with other work (here: encrypting a large text), so
  // that both wait for it. Whichever the service takes first, the outcome
  // must be what that order gives: a logout answered under the old session
  // came before the login, and the new session must live on.
  LoopbackClient first;
  LoopbackClient second;
  ASSERT_TRUE(first.connected() && second.connected());
  TestKiv old;
  TestKiv fresh;
  const std::string large(12 * 1024 * 1024, 'x');
  int logoutsFirst = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    old.NewSession();
    fresh.NewSession();
    ASSERT_TRUE(old.Login(first, -1).has_value());
    const size_t logouts = CountLogged("Auth.op = logout");
    // The log grows over all rounds, so a request is recognised by its count rising above the
    // value taken here. Both counts are read after the old login, which writes a login line of its
    // own.
    const size_t logins = CountLogged("Auth.op = login");
    std::thread busy([&] {
      std::string payload, verify;
      server_->crypto().Encrypt(large, &payload, &verify);
    });
    // Mostly the logout reaches the binding first; now and then the login.
    const bool logoutFirst = round % 3 != 2;
    // Each lambda waits for the log line and not for the answer, so the second request can go out
    // while the first is still held up. A failed ASSERT leaves only the lambda, so the round still
    // reaches the join below.
    auto logout = [&] {
      ASSERT_TRUE(first.Request("POST", "/auth", "{\"op\": \"logout\"}"));
      ASSERT_TRUE(WaitUntil([&] { return CountLogged("Auth.op = logout") > logouts; }));
    };
    auto login = [&] {
      ASSERT_TRUE(second.Request("POST", "/auth", "{\"op\": \"login\",\"pubkey\": \"" + fresh.PublicKey() + "\"}"));
      ASSERT_TRUE(WaitUntil([&] { return CountLogged("Auth.op = login") > logins; }));
    };
    if (logoutFirst) {
      logout();
      login();
    } else {
      login();
      logout();
    }
    // Joined before the first assertion that can leave the test, because destroying a thread that
    // is still joinable terminates the process.
    busy.join();
    const auto welcome = second.ReadResponse();
    ASSERT_TRUE(welcome.has_value());
    ASSERT_TRUE(fresh.AcceptLoginReply(*welcome));
    const auto bye = first.ReadResponse();
    ASSERT_TRUE(bye.has_value()) << "a logout after either login is answered";
    // Whether the old keys open the goodbye tells which order the service took. If they do not, it
    // was sealed for the new session, which that logout has ended, so there is no session left to
    // probe.
    if (!old.Open(*bye)) continue;  // the login came first and the logout ended it
    ++logoutsFirst;
    ASSERT_TRUE(second.Request("POST", "/secured", fresh.Seal("{\"command\": \"status\"}")));
    const auto answer = second.ReadResponse(2000);
    ASSERT_TRUE(answer.has_value()) << "the session of the login after the logout was dropped";
    EXPECT_EQ(fresh.Open(*answer), std::optional<std::string>("{\"success\": true}"));
  }
  // If the login had won every round, the check of the surviving session would never have run and
  // the test would prove nothing.
  EXPECT_GT(logoutsFirst, 0);
}

TEST(CommandFromKiv, DataMembersByName) {
  CCommandFromKiv command;
  ASSERT_TRUE(command.Parse("{\"command\": \"event\",\"data\": {\"event\": {\"scan_started\": {}},\"n\": 2}}"));
  rapidjson::Document document;
  const rapidjson::Value* value = nullptr;
  ASSERT_TRUE(command.GetDataMember(&value, document, "event"));
  EXPECT_TRUE(value->IsObject() && value->HasMember("scan_started"));
  ASSERT_TRUE(command.GetDataMember(&value, document, "n"));
  EXPECT_EQ(value->GetInt(), 2);
  EXPECT_FALSE(command.GetDataMember(&value, document, "missing"));
  // A failed lookup also clears the pointer, which until this call still referred to the 2 found
  // before, so a caller cannot go on with an old result.
  EXPECT_EQ(value, nullptr);
}

// Gives each test a logged-in client whose connection stays open, so that Send is one sealed round
// trip. Its nullopt covers three outcomes: the request could not be sent, no answer came within 2
// seconds, or the answer could not be opened.
class SecuredTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    // The client connects in its constructor, so it is made only after the base SetUp has started
    // the server; as a plain member it would try before that.
    connection_ = std::make_unique<LoopbackClient>();
    ASSERT_TRUE(client().connected());
    ASSERT_TRUE(kiv_.Login(client(), -1).has_value());
  }
  // Sends a plain command; the opened answer, or nothing.
  std::optional<std::string> Send(const std::string& plain) {
    if (!client().Request("POST", "/secured", kiv_.Seal(plain))) return std::nullopt;
    auto answer = client().ReadResponse(2000);
    if (!answer) return answer;
    return kiv_.Open(*answer);
  }
  // Counts the lines that contain the fragment, not its occurrences. The search is on plain text,
  // so quotes within a journaled text must be passed the way the journal escapes them.
  size_t JournalCount(const std::wstring& library, const std::string& fragment) const {
    const auto lines = Journal(library);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(fragment) != std::string::npos;
    }));
  }

  LoopbackClient& client() { return *connection_; }

  TestKiv kiv_;
  std::unique_ptr<LoopbackClient> connection_;
};

TEST_F(SecuredTest, EventsReachTheReportingInterfaceAsCompactText) {
  const struct {
    std::string name;
    std::string op;
  } cases[] = {
      {"threat_detected", "ReportThreatDetected"}, {"shield_change", "ReportShieldChange"},
      {"scan_started", "ReportScanStarted"},       {"scan_finished2", "ReportScanFinished"},
      {"update_started", "ReportUpdateStarted"},   {"update_finished", "ReportUpdateFinished"},
      {"restart_shutdown_request", "ReportRestartRequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The odd blanks matter: the journal must show them removed, while the log line checked after
    // the loop keeps them.
    const auto answer = Send(Event(c.name, "{ \"event_time\" : 1765000000 , \"x\" : [1, 2] }"));
    EXPECT_EQ(answer, std::optional<std::string>("{\"success\": true}"));
    // The journal is not cleared between rows, but each op belongs to one row only, so the count
    // stays at 1.
    EXPECT_EQ(JournalCount(L"rept", "\"op\":\"" + c.op + "\""), 1u);
    EXPECT_EQ(JournalCount(L"rept", "{\\\"" + c.name + "\\\":{\\\"event_time\\\":1765000000,\\\"x\\\":[1,2]}}"), 1u)
        << "the event text is \"data\".\"event\" written back compactly";
  }
  EXPECT_TRUE(Logged("Kiv internal command = event; data = " +
                     Event("update_started", "{ \"event_time\" : 1765000000 , \"x\" : [1, 2] }")));
}

TEST_F(SecuredTest, ShieldChangesUpdateTheReportedFeatureStates) {
  {
    // The lock covers only the seeding. Held across Send, it would block a server thread that
    // needs it to update the map.
    std::lock_guard<std::mutex> guard(channel::FeatureMapLock());
    ReportedFeatureStates() = {{"alc_shl_disk", true}, {"alc_cmp_wall", true}};
  }
  ASSERT_TRUE(Send(Event("shield_change",
                         "{\"values\": [{\"feature\": \"alc_shl_disk\", \"enabled\": false},"
                         "{\"feature\": \"alc_shl_http\", \"enabled\": true}, {\"feature\": 7}]}")));
  std::lock_guard<std::mutex> guard(channel::FeatureMapLock());
  // The wall was not mentioned and keeps its state, the disk shield flips, the http shield is
  // added, and the entry whose feature is the number 7 leaves no trace.
  const channel::FeatureStates expected = {{"alc_cmp_wall", true}, {"alc_shl_disk", false}, {"alc_shl_http", true}};
  EXPECT_EQ(ReportedFeatureStates(), expected);
}

TEST_F(SecuredTest, ScansAreStoredAndSummarised) {
  ASSERT_TRUE(Send(Event("scan_started", "{\"event_time\": 1765432100}")));
  {
    // Opened after the answer has arrived, so this shows that the scan time is stored by the time
    // Kiv gets its reply.
    CPolicyDB db(PolicyAccessCode().c_str(), kPolicyDbRead, kPolicyDbBusyMs);
    CLastScanSummary summary;
    ASSERT_TRUE(db.GetLastScanSummary(summary));
    EXPECT_EQ(summary.GetScanTime(), 1765432100);
  }
  ASSERT_TRUE(Send(Event("scan_finished2", "{\"event_time\": 1765439999, \"infections\": 3}")));
  EXPECT_EQ(JournalCount(L"passgate", "\"op\":\"ReportLastScanSummary\""), 1u);
  // The earlier entry is still in the journal, so an unchanged count of 1 means that this event
  // added none.
  ASSERT_TRUE(Send(Event("scan_finished2", "{\"infections\": 3}")));
  EXPECT_EQ(JournalCount(L"passgate", "\"op\":\"ReportLastScanSummary\""), 1u) << "no time, no summary";
}

TEST_F(SecuredTest, NamedEventsAreSignalledForOtherProcesses) {
  const struct {
    std::string plain;
    const wchar_t* event;
  } cases[] = {
      {"{\"command\": \"farewell\"}", L"Global\\AV_UNINSTALL_FAREWELL_EVENT_NAME"},
      {Event("components_change_completed", "{}"), L"Global\\AV_components_change_completed_EVENT_NAME"},
      {Event("restart_shutdown_request", "{\"event_time\": 1}"), L"Global\\AV_restart_shutdown_request_EVENT_NAME"},
  };
  for (const auto& c : cases) {
    // Created before the command is sent, and with manual reset, so that a signal given before the
    // wait begins is not lost.
    unique_handle waiter(::CreateEventW(nullptr, TRUE, FALSE, c.event));
    ASSERT_TRUE(waiter);
    EXPECT_EQ(Send(c.plain), std::optional<std::string>("{\"success\": true}"));
    EXPECT_EQ(::WaitForSingleObject(waiter.get(), 2000), WAIT_OBJECT_0) << Utf8(c.event);
  }
  EXPECT_TRUE(Logged("Av event signalling..."));
}

TEST_F(SecuredTest, UnknownCommandsAndBrokenEnvelopesGetNoAnswer) {
  EXPECT_FALSE(Send("{\"command\": \"Status\"}").has_value()) << "names compare exactly";
  EXPECT_FALSE(Send("{\"data\": {}}").has_value());
  // The rows fail at successive stages: parsing the envelope, finding both members (a number as
  // "verify" counts as missing), and decrypting an envelope that is complete in form.
  const struct {
    std::string body;
    const char* logged;
  } broken[] = {
      {"not json", "CSecuredDataFromKiv::ParseSecuredData(Parse failed)"},
      {"{\"payload\": \"abc\"}", "CSecuredDataFromKiv::ParseSecuredData(verify or payload not present)"},
      {"{\"verify\": 1, \"payload\": \"abc\"}", "CSecuredDataFromKiv::ParseSecuredData(verify or payload not present)"},
      {"{\"verify\": \"AAAA\", \"payload\": \"AAAA\"}", "CSecuredCommandFromKiv::ParseSecuredCommand(DecryptString) failed"},
  };
  for (const auto& b : broken) {
    ASSERT_TRUE(client().Request("POST", "/secured", b.body));
    EXPECT_FALSE(client().ReadResponse(500).has_value()) << b.body;
    EXPECT_TRUE(Logged(b.logged)) << b.logged;
  }
  // This comes from the text with only "data" above, which is decrypted and parsed and fails just
  // for want of a command name.
  EXPECT_TRUE(Logged("CCommandFromKiv::Parse(command) not present"));
  EXPECT_EQ(Send("{\"command\": \"status\"}"), std::optional<std::string>("{\"success\": true}"))
      << "the connection stays open";
}

}  // namespace
