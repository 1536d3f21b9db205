/*
 * Checks the text side of the web service calls: splitting and building addresses, building JSON
 * bodies and picking values out of replies. Built addresses are fed back into the splitter, and
 * bodies are parsed again with RapidJSON, so escaping is judged by what a reader gets back. The
 * reply tests are tables in which a null or nullopt expectation means that no value may come out.
 */
#include "tray/remote/core/remote_texts.h"
#include "tray/remote/core/web_api_reply.h"
#include "tray/remote/core/web_api_request.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <optional>
#include <string>

namespace engb::remote {
namespace {

TEST(WebApiUrl, SplitsAfterTheFirstSlashBehindTheScheme) {
  const struct {
    const char* url;
    const char* server;  // null: invalid
    const char* path;
  } cases[] = {
      {"https://isl.contoso.test/api/v1/?method=utils/login/1&he=JSON1&heo=JSON1", "https://isl.contoso.test/",
       "api/v1/?method=utils/login/1&he=JSON1&heo=JSON1"},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/", "x"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", ""},
      {"isl.contoso.test/api/", "isl.contoso.test/", "api/"},  // no scheme: from the start
      {"https://isl.contoso.test", nullptr, nullptr},
      {"https://isl.contoso.test?method=utils/login/1&he=JSON1&heo=JSON1", nullptr, nullptr},
      {"https://isl.contoso.test#part/x", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto parts = SplitUrl(c.url);
    if (c.server == nullptr) {
      EXPECT_FALSE(parts) << c.url;
      continue;
    }
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(parts->server, c.server) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
    // The split loses and adds nothing: the two halves joined give the input again.
    EXPECT_EQ(parts->server + parts->path, c.url);
  }
}

TEST(WebApiUrl, AnAddressWithoutSlashAfterTheSchemeMakesEveryRequestInvalid) {
  // The third base does contain a slash after the host, but behind the '?', so it does not start a
  // path.
  for (const char* base : {"https://isl.contoso.test", "http://127.0.0.1:8080", "https://isl.contoso.test?x=1/"}) {
    EXPECT_FALSE(SplitUrl(LoginUrl(base))) << base;
    EXPECT_FALSE(SplitUrl(SessionInfoUrl(base, "sid-1"))) << base;
  }
}

TEST(WebApiUrl, MethodAddresses) {
  EXPECT_EQ(LoginUrl("https://isl.contoso.test/api/v1/"),
            "https://isl.contoso.test/api/v1/?method=utils/login/1&he=JSON1&heo=JSON1");
  EXPECT_EQ(SessionInfoUrl("https://isl.contoso.test/api/v1/", "a1B2-c3_d.4~"),
            "https://isl.contoso.test/api/v1/?method=isllight/session/info/1&hs=a1B2-c3_d.4~&he=JSON1&heo=JSON1");
  // A session id from the service cannot add query fields of its own.
  EXPECT_EQ(SessionInfoUrl("http://h/", "x&method=other/1#y z"),
            "http://h/?method=isllight/session/info/1&hs=x%26method%3Dother%2F1%23y%20z&he=JSON1&heo=JSON1");
}

// The JSON members of a body, parsed as the service would.
std::optional<std::pair<std::string, std::string>> Members(const std::string& body, const char* a, const char* b) {
  rapidjson::Document doc;
  doc.Parse(body.c_str(), body.size());
  // Exactly two members are required, because text that broke out of its string could add a third
  // one and still be valid JSON.
  if (doc.HasParseError() || !doc.IsObject() || doc.MemberCount() != 2 || !doc.HasMember(a) || !doc.HasMember(b) ||
      !doc[a].IsString() || !doc[b].IsString()) {
    return std::nullopt;
  }
  // The lengths are passed along so that a value containing a null character would not be cut
  // short.
  return std::make_pair(std::string(doc[a].GetString(), doc[a].GetStringLength()),
                        std::string(doc[b].GetString(), doc[b].GetStringLength()));
}

TEST(WebApiBody, LoginBodyKeepsUserAndPasswordInsideTheirStrings) {
  std::string body;
  ASSERT_TRUE(BuildLoginBody("apiuser", "S3cret-Pa55", body));
  EXPECT_EQ(body, "{\"user\": \"apiuser\",\"pwd\": \"S3cret-Pa55\"}");

  // Unescaped, the first password would close its string and add an "admin" member. The length 5
  // in the third row covers the three letters and the two control characters after them.
  const struct {
    std::string user, password;
  } cases[] = {
      {"api\"user", "pw\",\"admin\": \"true"},
      {"back\\slash\\", "\\\""},
      {"line\nbreak\r\t", std::string("ctl\x01\x1f", 5)},
      {"", ""},
      {"jürgen", "pässwörd"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(BuildLoginBody(c.user, c.password, body)) << c.user;
    const auto members = Members(body, "user", "pwd");
    ASSERT_TRUE(members) << body;
    EXPECT_EQ(members->first, c.user);
    EXPECT_EQ(members->second, c.password);
  }
}

TEST(WebApiBody, BodiesLongerThan1023CharactersAreNotBuilt) {
  const std::string fixed = "{\"user\": \"\",\"pwd\": \"\"}";
  std::string body;
  // The fixed text has 22 characters, so with a limit of 1023 the name gets 1001 and the body is
  // exactly full. A single password character more must fail and leave the body empty, without the
  // text of the earlier call.
  const std::string user(kMaxBodyLength - fixed.size(), 'u');
  ASSERT_TRUE(BuildLoginBody(user, "", body));
  EXPECT_EQ(body.size(), kMaxBodyLength);
  EXPECT_FALSE(BuildLoginBody(user, "p", body));
  EXPECT_TRUE(body.empty());
  // Escaping counts: 300 quotes take 600 characters.
  EXPECT_FALSE(BuildLoginBody("u", std::string(300, '"') + std::string(300, '\\'), body));
  // Unescaped, the 600 characters would have fitted: 22 + 1 + 600 = 623. Escaped they take 1200.
  EXPECT_TRUE(body.empty());

  const auto info = SessionInfoBody("8842");
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, "{\"databaseId\": \"8842\",\"rights\": \"show\"}");
  const auto escaped = SessionInfoBody("88\"42");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(Members(*escaped, "databaseId", "rights")->first, "88\"42");
  EXPECT_FALSE(SessionInfoBody(std::string(1000, '8')));
}

TEST(WebApiReply, LoginGivesASessionIdOnlyForCodeOk) {
  // The code has to equal "OK" as a whole and in capitals, while the sid may stand before or after
  // it. The ERR_LOGIN reply carries a sid too and must still give none.
  const struct {
    const char* reply;
    const char* sid;  // null: none
  } cases[] = {
      {R"({"method":"utils/login/1","response":{"result":{"code":"OK"},"data":{"sid":"f00d-1"}}})", "f00d-1"},
      {R"({"sid":"before-code","code":"OK"})", "before-code"},
      {R"({"response":{"result":{"code":"ERR_LOGIN","description":"wrong"}},"sid":"x"})", nullptr},
      {R"({"code":"OKAY","sid":"x"})", nullptr},
      {R"({"code":"ok","sid":"x"})", nullptr},
      {R"({"code":"","sid":"x"})", nullptr},
      {R"({"code":"OK"})", nullptr},
      {R"({"code":"OK","sid":""})", nullptr},
      {R"({"code":"OK","sid":null,"other":"text"})", nullptr},
      {R"({"code":"OK","sid":"unterminated)", nullptr},
      {R"({"code": "OK","sid": "spaced"})", nullptr},  // the replies are compact
      {R"({"result":"no code","sid":"x"})", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto sid = LoginSessionId(c.reply);
    if (c.sid == nullptr) {
      EXPECT_FALSE(sid) << c.reply;
    } else {
      ASSERT_TRUE(sid) << c.reply;
      EXPECT_EQ(*sid, c.sid);
    }
  }
}

TEST(WebApiReply, SessionStatusIsActiveOnlyForTheExactValue) {
  // The three outcomes stay apart: a complete status string other than "active" is false, whereas
  // null, an unterminated string or a reply without a status gives no answer at all.
  const struct {
    const char* reply;
    std::optional<bool> active;
  } cases[] = {
      {R"({"response":{"data":{"databaseId":"8842","status":"active"}}})", true},
      {R"({"status":"finished"})", false},
      {R"({"status":"inactive"})", false},
      {R"({"status":"Active"})", false},
      {R"({"status":""})", false},
      {R"({"response":{"result":{"code":"ERR_SESSION","description":"expired"}}})", std::nullopt},
      {R"({"status":null})", std::nullopt},
      {R"({"status":"active)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionIsActive(c.reply), c.active) << c.reply;
}

}  // namespace
}  // namespace engb::remote
