/*
 * Checks how stored browser settings are turned into proxy settings, using literal values and no
 * browser. Internet Explorer's flags byte selects the kind of connection and its proxy string is
 * split into host and port. Firefox preferences take two steps: the text of a value is found by
 * name, then read as a number where one is needed. Opera values are first tested for length, then
 * split like any host and port. The tests share no state and may run in any order.
 */
#include "tray/proxy/core/browser_prefs.h"
#include "tray/proxy/core/host_port.h"
#include "tray/proxy/core/ie_settings_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace engb::detect;

namespace {

// The rows fix the order of the tests: 0x02 for manual, then 0x04 for the script, then 0x08 for
// auto-detection. For example, 0x0D has both 0x04 and 0x08 set, and the script wins. Only 0x01 by
// itself means direct.
TEST(IeSettings, TheFlagsByteChoosesTheSetting) {
  const struct {
    int flags;
    IeConnection connection;
  } cases[] = {
      {0x01, IeConnection::Direct},
      {0x03, IeConnection::Manual},
      {0x05, IeConnection::Script},
      {0x07, IeConnection::Manual},  // manual is tested before the script
      {0x09, IeConnection::AutoDetect},
      {0x0D, IeConnection::Script},  // script before auto-detection
      {0x0F, IeConnection::Manual},
      {0x11, IeConnection::Manual},  // no known bit: the manual settings
  };
  // The flags stay an int in the table so that a failure prints a number; a std::uint8_t would be
  // printed as a character.
  for (const auto& c : cases) EXPECT_EQ(ConnectionFromFlags(static_cast<std::uint8_t>(c.flags)), c.connection) << c.flags;
}

// An entry without a colon gets port 3128, but a colon with nothing after it gives 0. In a list
// the "http=" entry is used wherever it stands, without its prefix; when there is none, the first
// entry is taken with its prefix still in the host.
TEST(IeSettings, ProxyServerForms) {
  const struct {
    const char* value;
    const char* host;
    int port;
  } cases[] = {
      {"proxy.contoso.test:8080", "proxy.contoso.test", 8080},
      {"proxy.contoso.test", "proxy.contoso.test", 3128},
      {"ftp=a.test:21;http=b:8080;https=c.test:443", "b", 8080},
      {"http=b.test:8080", "b.test", 8080},
      {"http=b.test;https=c.test:443", "b.test", 3128},  // the HTTP entry has no port
      {"ftp=a.test:21;https=c.test:443", "ftp=a.test", 21},  // no HTTP entry: the first one
      {"b.test:", "b.test", 0},
      {"10.1.2.3:3129", "10.1.2.3", 3129},
      {"", "", 3128},
  };
  for (const auto& c : cases) {
    const HostAndPort entry = ParseProxyServer(c.value);
    EXPECT_EQ(entry.host, c.host) << c.value;
    EXPECT_EQ(entry.port, c.port) << c.value;
  }
}

// The homepage line contains a preference name inside its value, and http_port comes before http,
// so a search without the closing quote would stop at the wrong place.
TEST(FirefoxPrefs, ValuesAreFoundByTheirQuotedName) {
  const std::string prefs =
      "// Mozilla User Preferences\n"
      "user_pref(\"browser.startup.homepage\", \"http://network.proxy.http.example/\");\n"
      "user_pref(\"network.proxy.autoconfig_url\", \"http://wpad.contoso.test/proxy.pac\");\n"
      "user_pref(\"network.proxy.http_port\", 8080);\n"
      "user_pref(\"network.proxy.http\",   \"proxy.contoso.test\"  );\n"
      "user_pref(\"network.proxy.ssl\", \"\");\n"
      "user_pref(\"network.proxy.socks\", \"\"\"\");\n"
      "user_pref(\"network.proxy.type\", 1);\n";
  const struct {
    const char* name;
    // nullopt means that the preference is absent, which differs from a value that is present but
    // empty.
    std::optional<std::string> value;
  } cases[] = {
      {"network.proxy.http", "proxy.contoso.test"},  // not the value of http_port, written first
      {"network.proxy.http_port", "8080"},
      {"network.proxy.type", "1"},
      {"network.proxy.autoconfig_url", "http://wpad.contoso.test/proxy.pac"},
      {"network.proxy.ssl", ""},    // a quoted empty value
      {"network.proxy.socks", ""},  // only quotes
      {"network.proxy.ftp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindFirefoxPreference(prefs, c.name), c.value) << c.name;
}

// The first entry lacks the comma after the name, the second the closing parenthesis.
TEST(FirefoxPrefs, AnUnfinishedEntryHasNoValue) {
  EXPECT_EQ(FindFirefoxPreference("user_pref(\"network.proxy.type\" 1);", "network.proxy.type"), std::nullopt);
  EXPECT_EQ(FindFirefoxPreference("user_pref(\"network.proxy.type\", 1;", "network.proxy.type"), std::nullopt);
  EXPECT_EQ(FindFirefoxPreference("", "network.proxy.type"), std::nullopt);
}

TEST(FirefoxPrefs, NumbersAreReadLikeAtoiAndCutTo16Bits) {
  EXPECT_EQ(PreferenceNumber("5"), 5);
  EXPECT_EQ(PreferenceNumber("8080"), 8080);
  // 65537 is 65536 + 1, so its low 16 bits are 1.
  EXPECT_EQ(PreferenceNumber("65537"), 1);
  EXPECT_EQ(PreferenceNumber("true"), 0);
  EXPECT_EQ(PreferenceNumber(""), 0);
}

// Both limits are inclusive: 3 and 197 characters pass, 2 and 198 do not.
TEST(OperaValues, OnlyValuesOf3To197CharactersCount) {
  EXPECT_FALSE(IsUsableOperaValue(""));
  EXPECT_FALSE(IsUsableOperaValue("ab"));
  EXPECT_TRUE(IsUsableOperaValue("a:1"));
  EXPECT_TRUE(IsUsableOperaValue(std::string(197, 'h')));
  EXPECT_FALSE(IsUsableOperaValue(std::string(198, 'h')));
}

TEST(OperaValues, HostAndPort) {
  const struct {
    const char* text;
    const char* host;
    int port;
  } cases[] = {
      {"opera-proxy.test:3128", "opera-proxy.test", 3128},
      {"opera-proxy.test:8081", "opera-proxy.test", 8081},
      {"opera-proxy.test", "opera-proxy.test", 3128},
      {"opera-proxy.test:x", "opera-proxy.test", 0},
  };
  for (const auto& c : cases) {
    const HostAndPort value = SplitHostPort(c.text);
    EXPECT_EQ(value.host, c.host) << c.text;
    EXPECT_EQ(value.port, c.port) << c.text;
  }
}

}  // namespace
