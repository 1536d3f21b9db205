#include <httplib.h>

#include "tests/kivsim/service_standin.h"
#include "tests/support/win_test_support.h"
#include "tools/kivsim/core/default_replies.h"
#include "tools/kivsim/core/plain_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

using namespace engb;
using namespace engb::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Compared character by character, so the space after the colon counts. Replies taken from a
// replies file come back compact, as {"success":false}, and must not be compared with this form.
constexpr char kSuccess[] = "{\"success\": true}";
// Short, so that the cases where the service stays silent end soon.
constexpr char kReplyTimeoutMs[] = "1500";

// A parse error is recorded with the text but does not stop the test, because a function that
// returns a value cannot use ASSERT.
rapidjson::Document Json(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  EXPECT_FALSE(document.HasParseError()) << text;
  return document;
}

// Takes the name without its extension. The files are expected in the kivsim-events folder next to
// the test binaries.
std::string ReadyMadeFile(const std::string& name) {
  return ReadFile(BinDir() + L"kivsim-events\\" + Wide(name) + L".json");
}

// A stand-in service, and "kivsim serve" against it with a journal and a
// replies file in a temporary folder.
class KivsimTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.listening()); }

  // A test that never started kivsim, or has already ended it, skips this. For the others a
  // non-zero exit code fails the test even when its own checks passed.
  void TearDown() override {
    if (serve_ && serve_->Running()) {
      Control("POST", "/quit");
      const auto code = serve_->Wait(30000);
      EXPECT_EQ(code, 0u) << serve_->output();
    }
  }

  // Starts with a space, so that it can be appended directly to a verb.
  std::wstring Ports() const {
    return L" --kiv-port " + std::to_wstring(kivPort_) + L" --control-port " + std::to_wstring(controlPort_);
  }

  // Starts serving and waits until the control interface answers.
  void Serve(const std::wstring& extra = L"") {
    // The extra options go last on purpose: where an option is repeated, the later value has to
    // win. ServingDoesNotStartOnBadSettings counts on the same order for --kiv-port and --journal.
    const std::wstring args = L"serve" + Ports() + L" --service-port " + std::to_wstring(service_.port()) +
                              L" --journal \"" + journal_ + L"\" --reply-timeout " + Wide(kReplyTimeoutMs) + extra;
    // Replaces the Child of an earlier Serve(). The earlier kivsim must have ended by then,
    // because the new one uses the same two ports.
    serve_ = std::make_unique<Child>(L"kivsim.exe", args);
    // A failed ASSERT leaves only Serve(), not the test that called it.
    ASSERT_TRUE(serve_->started());
    const auto ready = Kivsim(L"status --wait 30");
    ASSERT_EQ(ready.exitCode, 0u) << ready.output;
  }

  // A one-shot verb against the serving kivsim.
  ChildResult Kivsim(const std::wstring& verbAndOptions) const {
    // Starts a second, short-lived kivsim.exe that finds the serving one by its control port. The
    // tests expect exit code 0 for success, 1 for a refused or failed request and 3 when nobody
    // serves.
    return RunChild(L"kivsim.exe", verbAndOptions + L" --control-port " + std::to_wstring(controlPort_));
  }

  // A status of 0 means that no HTTP answer came at all.
  struct Reply {
    int status = 0;
    std::string body;
  };
  Reply Control(const char* method, const std::string& path, const std::string& body = "") const {
    httplib::Client client("127.0.0.1", controlPort_);
    // The control interface answers /send and /login only after the service has replied or the
    // reply time-out has run out, so this limit must stay well above the longest --reply-timeout
    // used, 5000 ms.
    client.set_read_timeout(60, 0);
    // Anything other than "GET" is posted, and the body is used for a POST only.
    const auto result = std::string(method) == "GET" ? client.Get(path.c_str())
                                                     : client.Post(path.c_str(), body, "application/json");
    if (!result) return {};
    return {result->status, result->body};
  }

  // If kivsim does not answer, the body is empty and Json() records the failure.
  rapidjson::Document Status() const { return Json(Control("GET", "/status").body); }

  // Both ends are checked because a 200 alone is not enough: a login sent without a public key
  // also gets 200 but leaves the service without a session.
  void LogIn() {
    const Reply login = Control("POST", "/login");
    ASSERT_EQ(login.status, 200) << login.body;
    ASSERT_TRUE(service_.HasSession());
  }

  // Reads the file afresh on each call, also while kivsim is serving. The entries stand in the
  // order in which requests reached Kiv's server, so tests can address them by index.
  std::vector<rapidjson::Document> Journal() const {
    std::vector<rapidjson::Document> lines;
    for (const auto& line : Lines(ReadFile(journal_))) lines.push_back(Json(line));
    return lines;
  }

  TempDir dir_;
  ServiceStandin service_;
  // Both ports stay the same for the whole test, so a second Serve() comes back where the first
  // one was.
  const std::uint16_t kivPort_ = FreePort();
  const std::uint16_t controlPort_ = FreePort();
  const std::wstring journal_ = dir_.File(L"journal.jsonl");
  std::unique_ptr<Child> serve_;
};

TEST_F(KivsimTest, LoginSendsKeyAndPortAndAgreesOnASession) {
  Serve();
  const auto login = Kivsim(L"login");
  ASSERT_EQ(login.exitCode, 0u) << login.output;

  const auto bodies = service_.AuthBodies();
  ASSERT_EQ(bodies.size(), 1u);
  const auto body = Json(bodies[0]);
  EXPECT_STREQ(body["op"].GetString(), "login");
  ASSERT_TRUE(body["pubkey"].IsString());
  // 32 bytes make 11 groups of up to three, and each group becomes four characters: 11 * 4 = 44.
  EXPECT_EQ(body["pubkey"].GetStringLength(), 44u) << "Base64 of a 32-byte key";
  ASSERT_TRUE(body["kiv_port"].IsInt());
  EXPECT_EQ(body["kiv_port"].GetInt(), kivPort_);
  EXPECT_TRUE(service_.HasSession()) << "the service accepted Kiv's key";

  // The service's reply as it came, and the session it set up.
  EXPECT_THAT(login.output, HasSubstr("{\"success\": true,\"pubkey\": \""));
  EXPECT_THAT(login.output, HasSubstr("\",\"hx_agent_id\": \"hx-5f3a9c-standin\"}"));
  const auto status = Status();
  EXPECT_TRUE(status["logged_in"].GetBool());
  EXPECT_STREQ(status["hx_agent_id"].GetString(), ServiceStandin::kAgentId);
  EXPECT_EQ(status["logins"].GetInt(), 1);

  const auto sent = Kivsim(L"send --command status");
  EXPECT_EQ(sent.exitCode, 0u) << sent.output;
  EXPECT_EQ(sent.output, std::string(kSuccess) + "\n");
  EXPECT_THAT(service_.SecuredTexts(), ElementsAre(R"({"command":"status","data":{}})"));
}

TEST_F(KivsimTest, LoginFormsThatExerciseTheService) {
  Serve();
  struct Case {
    const char* options;
    bool portIsNumber;
    bool portIsText;
    bool hasKey;
  };
  // The last case leaves port_form out and still expects a number, which makes that the default.
  // It must also stay last: each login drops the session before it, and the send after the loop
  // needs a service without one.
  const Case cases[] = {
      {R"({"port_form": "number"})", true, false, true},
      {R"({"port_form": "text"})", false, true, true},
      {R"({"port_form": "none"})", false, false, true},
      {R"({"pubkey": false})", true, false, false},
  };
  for (const Case& c : cases) {
    const Reply login = Control("POST", "/login", c.options);
    EXPECT_EQ(login.status, 200) << c.options << ": " << login.body;
    const auto body = Json(service_.AuthBodies().back());
    EXPECT_EQ(body.HasMember("kiv_port") && body["kiv_port"].IsInt(), c.portIsNumber) << c.options;
    EXPECT_EQ(body.HasMember("kiv_port") && body["kiv_port"].IsString(), c.portIsText) << c.options;
    // GetString() may be called on a text value only, so the other forms must not get here.
    if (c.portIsText) {
      EXPECT_EQ(body["kiv_port"].GetString(), std::to_string(kivPort_));
    }
    EXPECT_EQ(body.HasMember("pubkey"), c.hasKey) << c.options;
    // The service keeps a session only if it was given a key, although all four logins are
    // answered with 200.
    EXPECT_EQ(service_.HasSession(), c.hasKey) << c.options;
  }
  // An unknown form is a mistake in the request to kivsim, hence 400.
  EXPECT_EQ(Control("POST", "/login", R"({"port_form": "digits"})").status, 400);

  // Without its key the service cannot open what kivsim sends, and says
  // nothing: the send fails once the reply time-out has passed.
  const auto sent = Kivsim(L"send --command status");
  EXPECT_EQ(sent.exitCode, 1u);
  EXPECT_THAT(sent.output, HasSubstr("no answer from the service"));
  EXPECT_THAT(service_.SecuredTexts(), IsEmpty());
}

TEST_F(KivsimTest, EveryReadyMadeFileReachesTheServiceAsItsCompactText) {
  Serve();
  LogIn();
  const char* files[] = {"threat_detected",          "shield_change",
                         "scan_started",             "scan_finished2",
                         "update_started",           "update_finished",
                         "restart_shutdown_request", "components_change_completed",
                         "last_update_time",         "vps_updated",
                         "status",                   "farewell",
                         "registered"};
  std::vector<std::string> expected;
  for (const char* name : files) {
    const std::string text = ReadyMadeFile(name);
    ASSERT_FALSE(text.empty()) << name;
    expected.push_back(*kivsim::CompactJson(text));
    // The size already counts the current file, so threat_detected (1) and shield_change (2) go by
    // the command line and the other eleven by the control interface.
    if (expected.size() <= 2) {  // the command line for two of them, the control interface for the rest
      // The path is quoted because the folder of the binaries may contain spaces.
      const auto sent = Kivsim(L"send \"" + BinDir() + L"kivsim-events\\" + Wide(name) + L".json\"");
      EXPECT_EQ(sent.exitCode, 0u) << name << ": " << sent.output;
      EXPECT_EQ(sent.output, std::string(kSuccess) + "\n") << name;
    } else {
      const Reply sent = Control("POST", "/send", text);
      EXPECT_EQ(sent.status, 200) << name << ": " << sent.body;
      EXPECT_EQ(sent.body, kSuccess) << name;
    }
  }
  // Comparing the whole lists also catches a text that was lost, sent twice or sent out of order.
  EXPECT_EQ(service_.SecuredTexts(), expected);
}

TEST_F(KivsimTest, FaultyTextsAreHeldBackUnlessSentAsTheyAre) {
  Serve();
  // Must come before LogIn(): kivsim itself refuses to send without a session.
  const auto early = Kivsim(L"send --command status");
  EXPECT_EQ(early.exitCode, 1u);
  EXPECT_THAT(early.output, HasSubstr("not logged in"));

  LogIn();
  // Escaped twice, once for C++ and once for the Windows command line; kivsim receives {"command":
  // "STATUS"}. Command names are case-sensitive.
  const auto capitals = Kivsim(L"send --json \"{\\\"command\\\": \\\"STATUS\\\"}\"");
  EXPECT_EQ(capitals.exitCode, 1u);
  EXPECT_THAT(capitals.output, HasSubstr("does not know the command \"STATUS\""));
  // The event and its field are known here, and only the type of the value is wrong, so this
  // reaches the check of the single fields.
  const Reply mistyped = Control("POST", "/send", R"({"command": "event", "data": {"event": {"scan_started": {"event_time": "soon"}}}})");
  EXPECT_EQ(mistyped.status, 400);
  EXPECT_THAT(mistyped.body, HasSubstr("scan_started.event_time must be an integer"));
  // Both texts were stopped in kivsim although a session exists. This has to be checked before the
  // next send, which does reach the service.
  EXPECT_THAT(service_.SecuredTexts(), IsEmpty());

  // As it is: the service gets the text unchanged, and does not answer it.
  const std::string both = "{\"command\": \"STATUS\",\n \"data\": {}}";
  // The line break and the spaces in the text would not survive compacting, so finding them at the
  // service proves that nothing was rewritten. The status is 502 because the service stayed
  // silent, where a text that kivsim holds back gives 400.
  const Reply asIs = Control("POST", "/send?as_is=1", both);
  EXPECT_EQ(asIs.status, 502);
  EXPECT_THAT(asIs.body, HasSubstr("no answer from the service"));
  EXPECT_THAT(service_.SecuredTexts(), ElementsAre(both));
}

TEST_F(KivsimTest, TheServicesCommandsAreAnsweredFromTheRepliesAndJournaled) {
  const std::wstring replies = dir_.File(L"replies.json");
  // The two entries cover both kinds of value: an object is sent as compact JSON, while a string
  // is sent as its bare text, which lets a test answer with something that is not JSON.
  ASSERT_TRUE(WriteFile(replies, R"({
      "get_mirror": {"success": true, "data": {"mirror": {"values": [{"host": "10.1.2.3", "port": 4158}]}}},
      "pulse": "pulse is not JSON"
    })"));
  Serve(L" --replies \"" + replies + L"\"");
  LogIn();

  struct Case {
    std::string command;
    std::string reply;
  };
  // The first two commands and the last have no entry in the file and fall back to built-in
  // replies; get_mirror and pulse take theirs from the file.
  const Case cases[] = {
      {R"({"command": "get_update_info","data": {}})", *kivsim::BuiltInReply("get_update_info")},
      {R"({"command": "get_policy_status","data": {"module": "quenvar_business"}})",
       *kivsim::BuiltInReply("get_policy_status")},
      {R"({"command": "get_mirror","data": {"module": "quenvar_business"}})",
       R"({"success":true,"data":{"mirror":{"values":[{"host":"10.1.2.3","port":4158}]}}})"},
      {R"({"command": "pulse","data": {}})", "pulse is not JSON"},
      {R"({"command": "reset_proxy","data": {"module":"quenvar_business"}})", kSuccess},
  };
  for (const Case& c : cases) {
    const auto result = service_.Command(kivPort_, c.command);
    EXPECT_FALSE(result.reloginSent);
    ASSERT_TRUE(result.sent) << c.command;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.plain, c.reply) << c.command << " answered " << result.reply;
  }
  const auto journal = Journal();
  // The login before the loop is missing here because kivsim sent it: the journal holds what
  // arrives at Kiv's server.
  ASSERT_EQ(journal.size(), std::size(cases));
  for (std::size_t i = 0; i < journal.size(); ++i) {
    EXPECT_STREQ(journal[i]["path"].GetString(), "/secured");
    EXPECT_EQ(journal[i]["command"].GetString(), *kivsim::CommandName(cases[i].command));
    EXPECT_EQ(journal[i]["plain"].GetString(), cases[i].command);
    EXPECT_EQ(journal[i]["reply"].GetString(), cases[i].reply);
    EXPECT_FALSE(journal[i].HasMember("error"));
    EXPECT_GT(journal[i]["time"].GetInt64(), 1600000000);
  }

  // New replies while serving.
  const std::wstring other = dir_.File(L"other.json");
  // "*" answers commands that have no entry of their own.
  ASSERT_TRUE(WriteFile(other, R"({"*": {"success": false}})"));
  const auto replaced = Kivsim(L"replies \"" + other + L"\"");
  EXPECT_EQ(replaced.exitCode, 0u) << replaced.output;
  // The earlier file had an entry for get_mirror. Getting the "*" reply now shows that the new
  // file replaces the old replies and is not merged into them.
  EXPECT_EQ(service_.Command(kivPort_, R"({"command": "get_mirror","data": {}})").plain, R"({"success":false})");
  // Valid JSON, but replies must be an object keyed by command name.
  EXPECT_EQ(Control("POST", "/replies", "[]").status, 400);
  // Five commands from the table and one after the replacement make 6; the calls to the control
  // interface are not counted.
  EXPECT_EQ(Status()["requests"].GetInt(), 6);
}

// Kiv's answer is the same in both runs; only what is written to the journal differs.
TEST_F(KivsimTest, TheProxyPasswordStaysOutOfTheJournalUnlessAskedFor) {
  const std::string setProxy =
      R"({"command": "set_proxy","data": {"module":"quenvar_business","proxy": {"enabled": true,"ip": "10.0.0.1",)"
      R"("port": 8080,"proxyType": 0,"AuthorizationType": 1,"user": "ann","password": "c2VjcmV0"}}})";
  Serve();
  LogIn();
  EXPECT_EQ(service_.Command(kivPort_, setProxy).plain, kSuccess);
  ASSERT_EQ(Journal().size(), 1u);
  const std::string journaled = Journal()[0]["plain"].GetString();
  // Only the password's value is emptied. The rest of the text keeps its spacing, so the entry
  // still shows what the service sent.
  EXPECT_THAT(journaled, HasSubstr(R"("user": "ann","password": ""}}})"));
  // Searches the whole file, so the password may not turn up in another field either.
  EXPECT_THAT(ReadFile(journal_), testing::Not(HasSubstr("c2VjcmV0")));

  Control("POST", "/quit");
  // The exit has to be awaited before the next Serve(), which needs the same ports and the same
  // journal file.
  ASSERT_EQ(serve_->Wait(30000), 0u);
  Serve(L" --journal-passwords");
  // The new kivsim process knows nothing of the old session and needs its own login.
  LogIn();
  EXPECT_EQ(service_.Command(kivPort_, setProxy).plain, kSuccess);
  // The second run appends to the file, so its entry has index 1.
  ASSERT_EQ(Journal().size(), 2u);
  EXPECT_EQ(Journal()[1]["plain"].GetString(), setProxy);
}

TEST_F(KivsimTest, AReloginRequestIsAnsweredAndFollowedByAFreshLogin) {
  Serve();
  const auto first = service_.Command(kivPort_, R"({"command": "get_update_info","data": {}})");
  EXPECT_TRUE(first.reloginSent);
  ASSERT_TRUE(first.sent);
  EXPECT_EQ(first.plain, *kivsim::BuiltInReply("get_update_info"));
  ASSERT_EQ(service_.AuthBodies().size(), 1u);
  EXPECT_STREQ(Json(service_.AuthBodies()[0])["op"].GetString(), "login");

  // A second command goes out on the session it made.
  const auto second = service_.Command(kivPort_, R"({"command": "status","data": {}})");
  EXPECT_FALSE(second.reloginSent);
  EXPECT_EQ(second.plain, kSuccess);

  // The service restarts: what was sealed for the old session is refused,
  // and the next command brings a new login.
  const auto stale = service_.Seal(R"({"command": "status","data": {}})");
  ASSERT_TRUE(stale);
  service_.DropSession();
  const auto third = service_.Command(kivPort_, R"({"command": "pulse","data": {}})");
  EXPECT_TRUE(third.reloginSent);
  EXPECT_EQ(third.plain, kSuccess);
  // One login for the first command and one for the third; the second used the session that was
  // there.
  EXPECT_EQ(Status()["logins"].GetInt(), 2);
  // Posted directly, because Command() would seal a new text with the current session.
  const auto refused = ServiceStandin::PostToKiv(kivPort_, "/secured", *stale);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_THAT(refused->body, HasSubstr("\"success\": false"));

  const auto journal = Journal();
  // The first and third commands each leave a re-login request and a command, the second leaves a
  // command only, and the stale envelope is the sixth entry: 2 + 1 + 2 + 1.
  ASSERT_EQ(journal.size(), 6u);
  const char* paths[] = {"/auth", "/secured", "/secured", "/auth", "/secured", "/secured"};
  for (std::size_t i = 0; i < journal.size(); ++i) EXPECT_STREQ(journal[i]["path"].GetString(), paths[i]) << i;
  EXPECT_STREQ(journal[0]["command"].GetString(), "relogin");
  EXPECT_STREQ(journal[0]["plain"].GetString(), "{\"op\": \"relogin\"}");
  EXPECT_STREQ(journal[0]["reply"].GetString(), kSuccess);
  EXPECT_THAT(journal[5]["error"].GetString(), HasSubstr("cannot open the envelope"));
  // A request that could not be opened has an error in its entry in place of a reply.
  EXPECT_FALSE(journal[5].HasMember("reply"));
}

TEST_F(KivsimTest, ACommandThatArrivesBeforeTheLoginReplyWaitsForIt) {
  // The service sets up its session, then takes its time with the reply;
  // its command comes in while kivsim still waits for that reply.
  service_.SetLoginReplyDelay(800);
  Serve(L" --reply-timeout 5000");
  const auto result = service_.Command(kivPort_, R"({"command": "get_policy_status","data": {}})");
  EXPECT_TRUE(result.reloginSent);
  ASSERT_TRUE(result.sent);
  EXPECT_EQ(result.status, 200) << result.reply;
  EXPECT_EQ(result.plain, *kivsim::BuiltInReply("get_policy_status"));
}

TEST_F(KivsimTest, WithReloginOffTheRequestIsAnsweredButNoLoginFollows) {
  Serve(L" --no-relogin");
  EXPECT_FALSE(Status()["login_on_relogin"].GetBool());
  const auto ignored = service_.Command(kivPort_, R"({"command": "status","data": {}})");
  EXPECT_TRUE(ignored.reloginSent);
  EXPECT_FALSE(ignored.sent) << "no login within the service's wait";
  EXPECT_THAT(service_.AuthBodies(), IsEmpty());
  // The re-login request is the only entry, as the command itself was never posted.
  ASSERT_EQ(Journal().size(), 1u);
  EXPECT_STREQ(Journal()[0]["command"].GetString(), "relogin");

  // Switches the running kivsim, without a restart; the next re-login request is followed by a
  // login.
  const auto on = Kivsim(L"relogin-mode on");
  EXPECT_EQ(on.exitCode, 0u) << on.output;
  const auto answered = service_.Command(kivPort_, R"({"command": "status","data": {}})");
  EXPECT_TRUE(answered.sent);
  EXPECT_EQ(answered.plain, kSuccess);
}

TEST_F(KivsimTest, RequestsKivCannotUseAreRefusedAndJournaled) {
  Serve();
  LogIn();
  struct Case {
    const char* path;
    const char* body;
    int status;
    const char* error;  // in the answer and the journal
  };
  // The status depends on the path: /secured refuses with 400, /auth answers 200 even when it
  // cannot use the request, and other paths give 404. The second envelope lacks its verify member,
  // while the third has the right form and fails only when it is opened.
  const Case cases[] = {
      {"/secured", "not json", 400, "cannot open the envelope: not an envelope"},
      {"/secured", R"({"payload": "AAAA"})", 400, "cannot open the envelope: not an envelope"},
      {"/secured", R"({"verify": "AAAAAAAAAAAAAAAAAAAAAA==","payload": "AAAAAAAAAAAAAAAAAAAAAAAA"})", 400,
       "cannot open the envelope: nexcrypt cannot open it"},
      {"/auth", R"({"op": "login"})", 200, "unknown op"},
      {"/auth", "[]", 200, "not an authentication request"},
      {"/v1/secured", "{}", 404, "unknown path POST /v1/secured"},
  };
  for (const Case& c : cases) {
    const auto answer = ServiceStandin::PostToKiv(kivPort_, c.path, c.body);
    ASSERT_TRUE(answer) << c.path << " " << c.body;
    EXPECT_EQ(answer->status, c.status) << c.body;
    EXPECT_THAT(answer->body, HasSubstr("\"success\": false")) << c.body;
  }
  const auto journal = Journal();
  // Refused requests are journaled too, one entry each and in the order sent, which is why the
  // table's index can be used below.
  ASSERT_EQ(journal.size(), std::size(cases));
  for (std::size_t i = 0; i < journal.size(); ++i) {
    EXPECT_STREQ(journal[i]["path"].GetString(), cases[i].path);
    EXPECT_THAT(journal[i]["error"].GetString(), HasSubstr(cases[i].error));
  }
  EXPECT_TRUE(Status()["logged_in"].GetBool()) << "nothing of this touches the session";
}

TEST_F(KivsimTest, LogoutOpensTheSealedReplyAndEndsTheSession) {
  Serve(L" --login");
  // Serve() returns as soon as the control interface answers, and the login may still be under way
  // then, so its count is polled.
  ASSERT_TRUE(WaitUntil([this] { return Status()["logins"].GetInt() == 1; }, 10000)) << "logged in at start";
  ASSERT_TRUE(service_.HasSession());
  const auto logout = Kivsim(L"logout");
  EXPECT_EQ(logout.exitCode, 0u) << logout.output;
  // The service seals this reply with the session it is about to end, so kivsim must open it
  // before it forgets its own.
  EXPECT_EQ(logout.output, std::string(kSuccess) + "\n");
  EXPECT_STREQ(Json(service_.AuthBodies().back())["op"].GetString(), "logout");
  EXPECT_FALSE(service_.HasSession());
  EXPECT_FALSE(Status()["logged_in"].GetBool());

  // Without a session the service does not answer a logout.
  const auto again = Kivsim(L"logout");
  EXPECT_EQ(again.exitCode, 1u);
  EXPECT_THAT(again.output, HasSubstr("no answer from the service"));
  EXPECT_EQ(service_.AuthBodies().size(), 3u);
}

TEST_F(KivsimTest, QuitEndsServingAndClientsSayWhenNobodyServes) {
  Serve();
  // What a web page could make a browser send is refused.
  httplib::Client browser("127.0.0.1", controlPort_);
  // Each request carries one sign of a browser: a foreign Origin, a cross-site Sec-Fetch-Site, or
  // a Host that is not the loopback address. Any one of them has to be enough for a refusal.
  for (const httplib::Headers& headers :
       {httplib::Headers{{"Origin", "http://example.test"}}, httplib::Headers{{"Sec-Fetch-Site", "cross-site"}},
        httplib::Headers{{"Host", "rebound.example.test:" + std::to_string(controlPort_)}}}) {
    const auto refused = browser.Post("/quit", headers, "", "text/plain");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403) << headers.begin()->first;
  }
  // The three refused requests must not have stopped kivsim.
  EXPECT_TRUE(serve_->Running());

  const auto quit = Kivsim(L"quit");
  EXPECT_EQ(quit.exitCode, 0u) << quit.output;
  const auto code = serve_->Wait(30000);
  EXPECT_EQ(code, 0u) << serve_->output();
  EXPECT_THAT(serve_->output(), HasSubstr("kivsim: stopped"));

  // Exit code 3 sets a missing kivsim apart from one that answers with a failure, which gives 1.
  const auto nobody = Kivsim(L"status");
  EXPECT_EQ(nobody.exitCode, 3u) << nobody.output;
  EXPECT_THAT(nobody.output, HasSubstr("no kivsim answers at 127.0.0.1:" + std::to_string(controlPort_)));
  EXPECT_FALSE(ServiceStandin::PostToKiv(kivPort_, "/auth", "{}")) << "Kiv's server is gone too";

  // Nobody serves any more, yet the exit code is 2 and not 3, so the arguments are checked before
  // kivsim tries to connect.
  const auto usage = RunChild(L"kivsim.exe", L"send");
  EXPECT_EQ(usage.exitCode, 2u);
  EXPECT_THAT(usage.output, HasSubstr("send needs exactly one of"));
}

TEST_F(KivsimTest, ServingDoesNotStartOnBadSettings) {
  // Does not go through Serve(), which asserts that kivsim comes up. Here the process has to end
  // by itself with code 1.
  const std::wstring base = L"serve" + Ports() + L" --service-port " + std::to_wstring(service_.port()) +
                            L" --journal \"" + journal_ + L"\"";
  const std::wstring badReplies = dir_.File(L"bad.json");
  // Well-formed JSON, so that the refusal is about the array and not about a parse error.
  ASSERT_TRUE(WriteFile(badReplies, "[\"not\", \"an object\"]"));
  struct Case {
    std::wstring extra;
    const char* why;
  };
  const Case cases[] = {
      {L" --replies \"" + dir_.File(L"missing.json") + L"\"", "cannot read the replies file"},
      {L" --replies \"" + badReplies + L"\"", "not a JSON object keyed by command name"},
      {L" --nexcrypt \"" + dir_.File(L"nexcrypt.dll") + L"\"", "cannot load"},
      {L" --kiv-port " + std::to_wstring(service_.port()), "cannot listen at 127.0.0.1:"},
      {L" --journal \"" + dir_.File(L"no\\such\\folder\\j.jsonl") + L"\"", "cannot write the journal"},
  };
  for (const Case& c : cases) {
    const auto result = RunChild(L"kivsim.exe", base + c.extra);
    EXPECT_EQ(result.exitCode, 1u) << Utf8(c.extra) << ": " << result.output;
    EXPECT_THAT(result.output, HasSubstr(c.why)) << Utf8(c.extra);
  }
}

}  // namespace
