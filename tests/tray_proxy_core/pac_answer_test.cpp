/*
 * Checks the reading of proxy answers in the form a script returns them, and the rebuilding of
 * that form from WinHTTP's results. ParsePacAnswer turns the text into a code and a result;
 * PacAnswerFromProxyList makes such a text from an access type and a proxy list. The last test
 * joins the two, so what one writes the other must be able to read.
 */
#include "tray/proxy/core/pac_answer.h"

#include <gtest/gtest.h>

#include <string>

using namespace engb::detect;

namespace {

struct AnswerCase {
  const char* answer;
  PROXY_DETECTOR_ERROR code;
  const char* host;  // expected on success
  int port;
  int type;
};

// Only the first entry counts: when it has no port the answer is refused, even if a complete entry
// follows. Keywords match in either case and extra blanks after them are allowed, but a blank
// before them is not.
TEST(PacAnswer, TheFirstEntryGivesTheProxy) {
  const AnswerCase cases[] = {
      {"PROXY proxy.contoso.test:8080; PROXY backup.contoso.test:3129; DIRECT", kDetectOk, "proxy.contoso.test",
       8080, kTypeHttp},
      {"SOCKS socks.contoso.test:1080", kDetectOk, "socks.contoso.test", 1080, kTypeSocks},
      {"proxy lower.contoso.test:81", kDetectOk, "lower.contoso.test", 81, kTypeHttp},
      {"Socks 10.0.0.5:1081;", kDetectOk, "10.0.0.5", 1081, kTypeSocks},
      {"PROXY  two-blanks.test:82", kDetectOk, "two-blanks.test", 82, kTypeHttp},
      {"PROXY a.test:8080x", kDetectOk, "a.test", 8080, kTypeHttp},  // the port is the leading number
      {"PROXY a.test:", kDetectOk, "a.test", 0, kTypeHttp},
      // Failures leave the result as it was.
      {"PROXY noport.contoso.test", kDetectUnexpectedAnswer, "unchanged", 1, 9},
      {"PROXY first-without-port.test; PROXY second.test:8080", kDetectUnexpectedAnswer, "unchanged", 1, 9},
      {"PROXY:8080 host", kDetectUnexpectedAnswer, "unchanged", 1, 9},  // port separator before the blank
      {"PROXY", kDetectUnexpectedAnswer, "unchanged", 1, 9},
      {"HTTPS proxy.test:443", kDetectUnexpectedAnswer, "unchanged", 1, 9},
      {" PROXY leading.blank:1", kDetectUnexpectedAnswer, "unchanged", 1, 9},
      {"", kDetectUnexpectedAnswer, "unchanged", 1, 9},
  };
  for (const AnswerCase& c : cases) {
    ProxyDetectionResult result;
    // No row that succeeds expects this host or port, so finding them afterwards proves that a
    // failed parse wrote nothing.
    result.host = "unchanged";
    result.port = 1;
    result.type = 9;
    EXPECT_EQ(ParsePacAnswer(c.answer, result), c.code) << c.answer;
    EXPECT_EQ(result.host, c.host) << c.answer;
    EXPECT_EQ(result.port, c.port) << c.answer;
    EXPECT_EQ(result.type, c.type) << c.answer;
  }
}

// A proxy listed after DIRECT is not used as a fallback: later.test must not appear in the result.
TEST(PacAnswer, DirectSetsTheTypeAndKeepsHostAndPort) {
  for (const char* answer : {"DIRECT", "direct", "DIRECT; PROXY later.test:8080"}) {
    ProxyDetectionResult result;
    result.host = "kept.test";
    result.port = 8081;
    result.type = kTypeHttp;
    EXPECT_EQ(ParsePacAnswer(answer, result), kDetectOk) << answer;
    EXPECT_EQ(result.type, kTypeDirect) << answer;
    EXPECT_EQ(result.host, "kept.test") << answer;
    EXPECT_EQ(result.port, 8081) << answer;
  }
}

TEST(PacAnswer, WinHttpResultsBecomeTheAnswerTheScriptGave) {
  // The value of WinHTTP's WINHTTP_ACCESS_TYPE_NAMED_PROXY.
  constexpr unsigned long kNamedProxy = 3;
  const struct {
    unsigned long accessType;
    const char* list;
    const char* answer;
  } cases[] = {
      {kWinHttpNoProxy, "", "DIRECT"},
      {kWinHttpNoProxy, "ignored.test:1", "DIRECT"},
      {kNamedProxy, "", "DIRECT"},
      {kNamedProxy, "proxy.test:8080", "PROXY proxy.test:8080"},
      {kNamedProxy, "a.test:1;b.test:2", "PROXY a.test:1; PROXY b.test:2"},
      {kNamedProxy, "a.test:1 ; b.test:2", "PROXY a.test:1; PROXY b.test:2"},
      {kNamedProxy, "socks=s.test:1080", "SOCKS s.test:1080"},
      {kNamedProxy, "http=h.test:80;SOCKS=s.test:1080", "PROXY h.test:80; SOCKS s.test:1080"},
      {kNamedProxy, "http://h.test:80", "PROXY h.test:80"},
  };
  for (const auto& c : cases) EXPECT_EQ(PacAnswerFromProxyList(c.accessType, c.list), c.answer) << c.list;
}

TEST(PacAnswer, RebuiltAnswersParseToTheSameProxy) {
  ProxyDetectionResult result;
  // The list becomes "SOCKS s.test:1080; PROXY h.test:80", of which the parser takes the first
  // entry.
  ASSERT_EQ(ParsePacAnswer(PacAnswerFromProxyList(3, "socks=s.test:1080;h.test:80"), result), kDetectOk);
  EXPECT_EQ(result.host, "s.test");
  EXPECT_EQ(result.port, 1080);
  EXPECT_EQ(result.type, kTypeSocks);
}

}  // namespace
