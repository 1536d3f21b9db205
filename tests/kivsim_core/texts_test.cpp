/*
 * Holds kivsim's small text formats to their form: the sealed envelope, login and logout bodies,
 * the login reply, plain commands, journal lines and the JSON of the control channel. Builders are
 * compared with literal texts or fed to the matching parser, and parsers are given malformed input
 * that must yield nothing. The functions work on values alone, so no test needs a socket, a key or
 * a session. Literal comparisons fix the order of the keys and the blanks too, so a change of
 * layout fails here even when the JSON means the same.
 */
#include "tools/kivsim/core/auth_texts.h"
#include "tools/kivsim/core/control_api.h"
#include "tools/kivsim/core/envelope.h"
#include "tools/kivsim/core/journal_line.h"
#include "tools/kivsim/core/plain_command.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace engb::kivsim {
namespace {

// Parse copies the strings it reads into the document, so the result stays valid after a temporary
// text, such as the one from StatusText, is gone.
rapidjson::Document Json(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  EXPECT_FALSE(document.HasParseError()) << text;
  return document;
}

TEST(Envelope, RoundTripsAndKeepsTextsThatNeedEscaping) {
  // The second value holds a quote, a backslash and a line feed, which JSON must escape inside a
  // string; the first holds the base64 characters beyond letters and digits, which must come back
  // unchanged.
  const Envelope sealed{"tag+/=", "nonce\"and\\text\n"};
  const std::string text = EnvelopeText(sealed);
  EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
  const auto opened = ParseEnvelope(text);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->verify, sealed.verify);
  EXPECT_EQ(opened->payload, sealed.payload);

  // The service's own layout, with blanks, reads the same.
  const auto service = ParseEnvelope("{\"verify\": \"dg==\",\"payload\": \"cA==\"}");
  ASSERT_TRUE(service);
  EXPECT_EQ(service->verify, "dg==");
  EXPECT_EQ(service->payload, "cA==");
}

TEST(Envelope, AnythingButAnObjectWithTwoStringsIsRefused) {
  // Each text breaks one condition: it must parse, be an object, have both keys, and have strings
  // under them. The last one has both values in order and lacks just the closing brace, so a
  // parser that picks out the keys without reading to the end would wrongly take it.
  for (const char* text : {"", "not json", "[]", "{\"verify\": \"v\"}", "{\"payload\": \"p\"}",
                           "{\"verify\": 1,\"payload\": \"p\"}", "{\"verify\": \"v\",\"payload\": null}",
                           "{\"success\": false}", "{\"verify\": \"v\",\"payload\": \"p\""}) {
    EXPECT_FALSE(ParseEnvelope(text)) << text;
  }
}

TEST(LoginBody, CarriesKeyAndPortInTheFormAsked) {
  struct Case {
    LoginOptions options;
    const char* expected;
  };
  // The options are filled by position, the port form first and then whether the key is sent, so
  // reordering the fields of LoginOptions breaks these lines. The port 10107 appears as a number,
  // as the string "10107", or not at all; an absent value drops its key instead of writing null.
  const Case cases[] = {
      {{PortForm::Number, true}, R"({"op":"login","pubkey":"S2V5","kiv_port":10107})"},
      {{PortForm::Text, true}, R"({"op":"login","pubkey":"S2V5","kiv_port":"10107"})"},
      {{PortForm::Absent, true}, R"({"op":"login","pubkey":"S2V5"})"},
      {{PortForm::Number, false}, R"({"op":"login","kiv_port":10107})"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginBody("S2V5", 10107, c.options), c.expected);
  EXPECT_EQ(LogoutBody(), R"({"op":"logout"})");
  // Names and parser must undo each other for these forms. The capital N refused below shows that
  // the names are compared exactly.
  for (PortForm form : {PortForm::Number, PortForm::Text, PortForm::Absent}) {
    EXPECT_EQ(ParsePortForm(PortFormName(form)), form);
  }
  EXPECT_FALSE(ParsePortForm("Number"));
}

TEST(LoginReply, TheServicesReplyIsReadAndFailuresSayWhy) {
  std::string error;
  const auto reply = ParseLoginReply(
      "{\"success\": true,\"pubkey\": \"hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=\",\"hx_agent_id\": \"A-17\"}",
      &error);
  ASSERT_TRUE(reply) << error;
  EXPECT_EQ(reply->publicKey, "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=");
  EXPECT_EQ(reply->agentId, "A-17");

  // The agent id is optional: a reply without it is still a login, with an empty id instead of an
  // error.
  const auto noAgent = ParseLoginReply("{\"success\": true,\"pubkey\": \"k\"}", &error);
  ASSERT_TRUE(noAgent);
  EXPECT_EQ(noAgent->agentId, "");

  struct Bad {
    const char* text;
    const char* why;
  };
  // "success" has to be the JSON value true; the string "true" is refused like false. A key that
  // is present but not a string counts as no key.
  for (const Bad& bad : {Bad{"", "not a JSON object"}, Bad{"{\"success\": false,\"pubkey\": \"k\"}", "success"},
                         Bad{"{\"success\": \"true\",\"pubkey\": \"k\"}", "success"},
                         Bad{"{\"success\": true}", "public key"}, Bad{"{\"success\": true,\"pubkey\": 5}", "public key"}}) {
    // Cleared so that the reason found below belongs to this text and not to the one before it.
    error.clear();
    EXPECT_FALSE(ParseLoginReply(bad.text, &error)) << bad.text;
    EXPECT_NE(error.find(bad.why), std::string::npos) << bad.text << ": " << error;
  }
}

TEST(AuthOp, ReadsTheOpOfARequestBody) {
  EXPECT_EQ(AuthOp("{\"op\": \"relogin\"}"), "relogin");
  EXPECT_EQ(AuthOp("{\"op\":\"login\",\"pubkey\":\"k\"}"), "login");
  // In the last text the op is readable, but the closing brace is lacking; nothing is returned
  // unless the whole body parses.
  for (const char* body : {"", "{}", "{\"op\": 1}", "[\"op\"]", "{\"op\": \"relogin\""}) {
    EXPECT_FALSE(AuthOp(body)) << body;
  }
}

TEST(PlainCommand, NameCompactFormAndBuiltTexts) {
  EXPECT_EQ(CommandName("{\"command\": \"event\", \"data\": {}}"), "event");
  EXPECT_FALSE(CommandName("{\"command\": 3}"));
  EXPECT_FALSE(CommandName("{command: \"x\"}"));
  // Blanks and line breaks between tokens go, while the order of the members stays.
  EXPECT_EQ(CompactJson("{\n  \"command\": \"status\",\n  \"data\": { \"a\": [1, 2] }\n}\n"),
            R"({"command":"status","data":{"a":[1,2]}})");
  EXPECT_FALSE(CompactJson("{\"command\": "));

  std::string error;
  // Empty data stands for an empty object, so the built text has a "data" object even when none
  // was given.
  EXPECT_EQ(PlainCommandText("status", "", &error), R"({"command":"status","data":{}})");
  EXPECT_EQ(PlainCommandText("event", R"({"event": {"update_started": {}}})", &error),
            R"({"command":"event","data":{"event":{"update_started":{}}}})");
  // The name is escaped and not pasted in, so a quote within it cannot end the JSON string early.
  EXPECT_EQ(PlainCommandText("na\"me", "{}", &error), R"({"command":"na\"me","data":{}})");
  EXPECT_FALSE(PlainCommandText("status", "[1]", &error));
  EXPECT_FALSE(PlainCommandText("status", "{", &error));
  EXPECT_EQ(error, "the data is not a JSON object");
}

TEST(JournalLine, OneObjectPerLineWithOnlyWhatIsKnown) {
  JournalRecord opened;
  opened.time = 1710497412;
  opened.path = "/secured";
  opened.command = "get_update_info";
  opened.plain = "{\"command\": \"get_update_info\",\"data\": {}}";
  opened.reply = "{\"success\": true}";
  // No error is set, so the line has no "error" key. The plain text is stored as a JSON string,
  // which keeps its blanks exactly as they arrived and escapes its quotes.
  EXPECT_EQ(JournalLine(opened),
            R"({"time":1710497412,"path":"/secured","command":"get_update_info",)"
            R"("plain":"{\"command\": \"get_update_info\",\"data\": {}}","reply":"{\"success\": true}"})");

  // Command, plain text and reply are unknown here, and their keys are left out instead of being
  // written empty. The line feed in the error must come out as a backslash and an n, since a raw
  // one would spread the record over two lines.
  JournalRecord failed;
  failed.time = 5;
  failed.path = "/secured";
  failed.error = "cannot open the envelope:\nno session";
  const std::string line = JournalLine(failed);
  EXPECT_EQ(line, R"({"time":5,"path":"/secured","error":"cannot open the envelope:\nno session"})");
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(JournalLine, PasswordValuesAreLeftOutAndNothingElseChanges) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The text around a password must stay as it is, blanks included, so the result is an edit of
  // the text and not a rewritten JSON. In "a\"b\\" the escaped quote does not end the value, but
  // the quote after the escaped backslash does. A "password" that is itself a value stays, as does
  // a null, and so do the escaped quotes inside the note, which are part of a longer string.
  const Case cases[] = {
      // the service's set_proxy text
      {R"({"command": "set_proxy","data": {"module":"quenvar_business","proxy": {"enabled": true,"ip": "10.0.0.1",)"
       R"("port": 8080,"proxyType": 0,"AuthorizationType": 1,"user": "ann","password": "c2VjcmV0"}}})",
       R"({"command": "set_proxy","data": {"module":"quenvar_business","proxy": {"enabled": true,"ip": "10.0.0.1",)"
       R"("port": 8080,"proxyType": 0,"AuthorizationType": 1,"user": "ann","password": ""}}})"},
      {R"({"password":"a\"b\\","next": "password", "password" :  "x"})",
       R"({"password":"","next": "password", "password" :  ""})"},
      {R"({"user": "password", "password": null, "n": 1})", R"({"user": "password", "password": null, "n": 1})"},
      {R"({"note": "say \"password\": \"open\" aloud"})", R"({"note": "say \"password\": \"open\" aloud"})"},
      {R"({"password": "unterminated)", R"({"password": "unterminated)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutPasswords(c.text), c.expected) << c.text;
}

TEST(ControlTexts, LoginOptionsStatusAndErrors) {
  std::string error;
  // Three port forms with and without the key make six round trips, so neither setting can leak
  // into the other.
  for (PortForm form : {PortForm::Number, PortForm::Text, PortForm::Absent}) {
    for (bool key : {true, false}) {
      const auto back = LoginOptionsFromJson(LoginOptionsJson({form, key}), &error);
      ASSERT_TRUE(back) << error;
      EXPECT_EQ(back->portForm, form);
      EXPECT_EQ(back->sendPublicKey, key);
    }
  }
  // A body of nothing but whitespace counts as no options given, not as broken JSON, and yields
  // the defaults.
  const auto defaults = LoginOptionsFromJson(" \r\n", &error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->portForm, PortForm::Number);
  EXPECT_TRUE(defaults->sendPublicKey);
  for (const char* bad : {"[]", "{\"port_form\": \"digits\"}", "{\"port_form\": 1}", "{\"pubkey\": \"no\"}"}) {
    EXPECT_FALSE(LoginOptionsFromJson(bad, &error)) << bad;
  }

  EXPECT_EQ(ReloginModeFromJson(ReloginModeJson(false)), false);
  EXPECT_EQ(ReloginModeFromJson(ReloginModeJson(true)), true);
  EXPECT_FALSE(ReloginModeFromJson("{\"login\": 1}"));

  EXPECT_EQ(ErrorMessage(ErrorJson("no \"session\"")), "no \"session\"");
  // Text that is not JSON comes back as it is, so an answer in another form can still be shown as
  // a message.
  EXPECT_EQ(ErrorMessage("plain words"), "plain words");

  // The two ports and the two counters get different values, so swapped fields would show. The
  // relogin mode and the last error are not set: the final two checks read the defaults of
  // StatusInfo.
  StatusInfo status;
  status.loggedIn = true;
  status.agentId = "A-17";
  status.kivPort = 10107;
  status.servicePort = 14107;
  status.logins = 2;
  status.requests = 5;
  const auto json = Json(StatusText(status));
  EXPECT_TRUE(json["logged_in"].GetBool());
  EXPECT_STREQ(json["hx_agent_id"].GetString(), "A-17");
  EXPECT_EQ(json["kiv_port"].GetInt(), 10107);
  EXPECT_EQ(json["service_port"].GetInt(), 14107);
  EXPECT_EQ(json["logins"].GetInt(), 2);
  EXPECT_EQ(json["requests"].GetInt(), 5);
  EXPECT_TRUE(json["login_on_relogin"].GetBool());
  EXPECT_STREQ(json["last_login_error"].GetString(), "");
}

}  // namespace
}  // namespace engb::kivsim
