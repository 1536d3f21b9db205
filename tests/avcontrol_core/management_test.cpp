#include "bridge/avcontrol/core/command_texts.h"
#include "bridge/avcontrol/core/internal_request.h"
#include "bridge/avcontrol/core/mirror_reply.h"
#include "bridge/avcontrol/core/overdue.h"

#include <gtest/gtest.h>

namespace engb::avcontrol {
namespace {

TEST(InternalKey, RoundTripAndFreshness) {
  const std::string alphabet = kDefaultKeyAlphabet;
  const std::int64_t now = 1765880000;  // 0x694130c0
  const std::string key = MakeKey(now, alphabet);
  EXPECT_EQ(key, "x4p39kbk") << "hexadecimal digits through the alphabet";
  EXPECT_EQ(ReadKey(key, alphabet), std::optional<std::int64_t>(now));
  const struct {
    std::int64_t age;
    bool fresh;
  } cases[] = {{0, true}, {10, true}, {11, false}, {-1, false}, {3600, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(KeyIsFresh(MakeKey(now - c.age, alphabet), now, alphabet), c.fresh) << c.age;
  }
  EXPECT_FALSE(KeyIsFresh("x4p39kbz", now, alphabet)) << "a character outside the alphabet";
  EXPECT_FALSE(KeyIsFresh("", now, alphabet));
  EXPECT_FALSE(KeyIsFresh("694130c0", now, alphabet)) << "the plain hexadecimal time is no key";
}

TEST(InternalKey, AlphabetFromTheSettingOnlyWhenUsable) {
  EXPECT_EQ(KeyAlphabet("0123456789abcdef"), "0123456789abcdef");
  EXPECT_EQ(KeyAlphabet(""), kDefaultKeyAlphabet);
  EXPECT_EQ(KeyAlphabet("0123456789abcdee"), kDefaultKeyAlphabet) << "repeated character";
  EXPECT_EQ(KeyAlphabet("0123456789abcde"), kDefaultKeyAlphabet) << "too short";
}

TEST(InternalQuery, PiecesAndReplacement) {
  const auto q = ParseQuery("key=abc&master=10.0.0.1&empty=&=x&flag&master=10.0.0.2&a=b=c");
  const std::map<std::string, std::string> expected = {
      {"key", "abc"}, {"master", "10.0.0.2"}, {"a", "b=c"}};
  EXPECT_EQ(q, expected);
  EXPECT_TRUE(ParseQuery("").empty());
  EXPECT_EQ(ParseQuery("key=%41")["key"], "%41") << "no percent-decoding";
}

TEST(InternalCommands, NamesWithoutRegardToCase) {
  EXPECT_EQ(InternalCommandOf("STATUS"), InternalCommand::Status);
  EXPECT_EQ(InternalCommandOf("Set_Mirror"), InternalCommand::SetMirror);
  EXPECT_EQ(InternalCommandOf("update_proxy"), InternalCommand::UpdateProxy);
  EXPECT_EQ(InternalCommandOf("auth"), InternalCommand::Unknown);
  EXPECT_STREQ(PlainCommandName(InternalCommand::GetInstalledVps), "get_installed_vps");
}

TEST(CommandTexts, ExactDataTexts) {
  EXPECT_EQ(SetMirrorData("192.168.10.5"),
            std::optional<std::string>("\"module\":\"quenvar_business\",\"mirror\":{\"enabled\":true,\"allow_fallback\":"
                                       "true,\"values\":[{\"host\":\"192.168.10.5\",\"port\":4158}]}"));
  EXPECT_EQ(SetMirrorData(std::string(500, 'h')), std::nullopt);
  EXPECT_EQ(SetPolicyOverrideData().substr(0, 89),
            "\"module\": \"quenvar_business\",\"values\": [{\"enabled\":false,\"feature\":\"alc_shl_disk\"},{\"enab");
  EXPECT_EQ(ResetPolicyOverrideData(),
            "\"module\": \"quenvar_business\",\"values\": [\"alc_shl_disk\",\"alc_shl_email\",\"alc_shl_http\","
            "\"alc_shl_groupware\",\"alc_shl_docsrv\",\"alc_shl_junk\",\"alc_shl_ident\",\"alc_cmp_wall\",\"alc_cmp_sbox\","
            "\"alc_cmp_bootmedia\",\"alc_cmp_siterating\",\"alc_cmp_safebrowser\",\"alc_cmp_eraser\",\"alc_cmp_brclean\","
            "\"alc_cmp_appupdates\",\"alc_cmp_hdguard\",\"alc_cmp_dnsguard\",\"alc_cmp_vault\",\"alc_cmp_lensguard\"]");
  EXPECT_NE(SetPolicyOverrideData().find("{\"enabled\":false,\"feature\":\"alc_cmp_lensguard\"}]"), std::string::npos);
  EXPECT_EQ(RenewAgentIdData("5b0e6a8c"), std::optional<std::string>("\"hx_agent_id\": \"5b0e6a8c\""));
}

TEST(MirrorReply, HostByPlainTextSearch) {
  const struct {
    const char* reply;
    const char* host;
  } cases[] = {
      {R"({"success":true,"data":{"mirror":{"values":[{"host":"192.168.10.5","port":4158}]}}})", "192.168.10.5"},
      {R"({"values":[{"host":"a"},{"host":"b"}]})", "a"},  // the first occurrence
      {R"({"values":[{"host": "10.0.0.1"}]})", ""},        // a blank breaks the eight characters
      {R"({"values":[{"host":"10.0.0.1)", ""},              // no closing quote
      {R"({"host":""})", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MirrorHostOf(c.reply), c.host) << c.reply;
}

TEST(CommandTexts, ValuesCannotAddMembers) {
  // A quote, a backslash and a control character in every inserted value.
  const std::string hostile = "h\",\"evil\":\"x\\\x01";
  const std::string escaped = "h\\\",\\\"evil\\\":\\\"x\\\\\\u0001";
  EXPECT_EQ(*SetMirrorData(hostile),
            "\"module\":\"quenvar_business\",\"mirror\":{\"enabled\":true,\"allow_fallback\":true,\"values\":"
            "[{\"host\":\"" + escaped + "\",\"port\":4158}]}");
  EXPECT_EQ(RenewAgentIdData(hostile), std::optional<std::string>("\"hx_agent_id\": \"" + escaped + "\""));
  const ProxyTextInput input{true, hostile, 8080, 5, 3, 1, hostile, "abc"};
  EXPECT_EQ(ProxyData(input), "\"module\":\"quenvar_business\",\"proxy\": {\"enabled\": true,\"ip\": \"" + escaped +
                                  "\",\"port\": 8080,\"proxyType\": 4,\"AuthorizationType\": 8,\"user\": \"" + escaped +
                                  "\",\"password\": \"YWJj\"}");
}

TEST(ProxyText, FromTheRecordAndThePolicy) {
  ProxyTextInput input;
  EXPECT_EQ(ProxyData(input), "\"module\":\"quenvar_business\"");
  input = {true, "proxy.contoso.test", 8080, 5, 3, 1, "svc-proxy", "abc"};
  EXPECT_EQ(ProxyData(input),
            "\"module\":\"quenvar_business\",\"proxy\": {\"enabled\": true,\"ip\": \"proxy.contoso.test\",\"port\": "
            "8080,\"proxyType\": 4,\"AuthorizationType\": 8,\"user\": \"svc-proxy\",\"password\": \"YWJj\"}");
  input.source = 2;  // detected: the policy's credentials do not apply
  input.proxyType = 0;
  input.authorizationType = 2;
  EXPECT_EQ(ProxyData(input),
            "\"module\":\"quenvar_business\",\"proxy\": {\"enabled\": true,\"ip\": \"proxy.contoso.test\",\"port\": "
            "8080,\"proxyType\": 0,\"AuthorizationType\": 1,\"user\": \"\",\"password\": \"\"}");
}

TEST(ProxyText, Base64Padding) {
  EXPECT_EQ(Base64("abc"), "YWJj");
  EXPECT_EQ(Base64("a"), "YQ==");
  EXPECT_EQ(Base64("ab"), "YWI=");
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64(std::string("\xff\x00\x10", 3)), "/wAQ");
}

TEST(Overdue, WindowSuppressionAndNextCheck) {
  const std::int64_t now = 1765880000;
  const struct {
    const char* what;
    std::int64_t elapsed;
    int window;
    std::int64_t lastAlert;
    int suppression;
    OverdueCase kind;
    std::int32_t next;
  } cases[] = {
      {"within the window", 1000, 60, -1, 60, OverdueCase::NotOverdue, 2600},
      {"never alerted", 4000, 60, -1, 60, OverdueCase::NeverAlerted, 3600},
      {"alerted 600 s ago", 4000, 60, now - 600, 60, OverdueCase::Suppressed, 3000},
      {"suppression over", 4000, 60, now - 7200, 60, OverdueCase::SuppressionOver, 3600},
      {"short window means two days", 4000, 30, -1, 60, OverdueCase::NotOverdue, 2880 * 60 - 4000},
      {"exactly at the window", 3600, 60, -1, 60, OverdueCase::NotOverdue, 0},
      {"no suppression counts as a minute", 4000, 60, -1, 0, OverdueCase::NeverAlerted, 60},
  };
  for (const auto& c : cases) {
    const OverdueDecision d = DecideOverdue(c.elapsed, c.window, c.lastAlert, c.suppression, now);
    EXPECT_EQ(d.kind, c.kind) << c.what;
    EXPECT_EQ(d.nextSeconds, c.next) << c.what;
    EXPECT_EQ(d.sendAlert, c.kind == OverdueCase::NeverAlerted || c.kind == OverdueCase::SuppressionOver) << c.what;
  }
}

TEST(Overdue, FirstChecksFromTheUptime) {
  EXPECT_EQ(FirstScanCheckMs(600000), 400u) << "up 10 minutes: the scan check at once";
  EXPECT_EQ(FirstDefinitionsCheckMs(600000), 3000000u) << "and the definitions check after 50 minutes";
  EXPECT_EQ(FirstScanCheckMs(60000), 240000u);
  EXPECT_EQ(FirstDefinitionsCheckMs(4000000), 200u);
}

}  // namespace
}  // namespace engb::avcontrol
