/*
 * Checks the text rules applied to URLs before a script is fetched: the host of an address, the
 * local file name for a script, which URLs name files or bypass the shared proxy, and the
 * time-out. The functions get plain strings or numbers, so no server or file is needed.
 */
#include "tray/proxy/core/download_rules.h"
#include "tray/proxy/core/url_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace engb::detect;

namespace {

TEST(UrlText, HostOfTheTestAddress) {
  const struct {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://update.contoso.test/files/", "update.contoso.test"},
      {"http://update.contoso.test:8080/files/", "update.contoso.test"},
      {"https://update.contoso.test", "update.contoso.test"},
      {"update.contoso.test/files", "update.contoso.test"},  // no "//": from the start
      {"update.contoso.test:80", "update.contoso.test"},
      {"http://", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HostOfUrl(c.url), c.host) << c.url;
}

// The name is what follows the last separator, made fit for a Windows file name. Characters not
// allowed there become "_", and a reserved device name gets "_" in front, with or without an
// extension; com10 and console are not reserved. An empty name means nothing usable follows the
// separator, nullopt that there is no separator.
TEST(UrlText, ScriptFileNames) {
  const struct {
    const char* url;
    std::optional<std::string> name;
  } cases[] = {
      {"http://wpad.contoso.test/proxy.pac", "proxy.pac"},
      {"file:///C:/pac/local.pac", "local.pac"},
      {"file:/C:\\pac\\local.pac", "local.pac"},  // the later of "/" and "\"
      {"http://wpad.contoso.test/dir\\sub/wpad.dat", "wpad.dat"},
      {"http://wpad.contoso.test/", ""},  // ends in "/": no name
      {"wpad.dat", std::nullopt},        // no separator at all
      {"http://wpad.contoso.test/proxy.pac?v=2", "proxy.pac_v=2"},
      {"http://wpad.contoso.test/C:evil", "C_evil"},  // no stream or drive
      {"http://wpad.contoso.test/a|b*c<d>e\"f", "a_b_c_d_e_f"},
      {"http://wpad.contoso.test/..", ""},
      {"http://wpad.contoso.test/.", ""},
      {"http://wpad.contoso.test/nul", "_nul"},
      {"http://wpad.contoso.test/CON.pac", "_CON.pac"},
      {"http://wpad.contoso.test/com1", "_com1"},
      {"http://wpad.contoso.test/console.pac", "console.pac"},
      {"http://wpad.contoso.test/com10", "com10"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptFileName(c.url), c.name) << c.url;
}

TEST(UrlText, FileUrlsAndDirectDownloads) {
  EXPECT_TRUE(IsFileUrl("file:///C:/x.pac"));
  EXPECT_TRUE(IsFileUrl("file:/C:/x.pac"));
  EXPECT_FALSE(IsFileUrl("FILE:///C:/x.pac"));  // case-sensitive
  EXPECT_FALSE(IsFileUrl("http://host/file:/x"));

  EXPECT_TRUE(BypassesSharedProxy("http://127.0.0.1:4158/proxy.pac"));
  EXPECT_TRUE(BypassesSharedProxy("http://agent.local:30861/wpad.dat"));
  // Without the closing "/" a longer port such as 41580 would match as well, because it begins
  // with 4158.
  EXPECT_FALSE(BypassesSharedProxy("http://127.0.0.1:4158"));  // the port must end in "/"
  EXPECT_FALSE(BypassesSharedProxy("http://127.0.0.1:41580/proxy.pac"));
  EXPECT_FALSE(BypassesSharedProxy("http://wpad.contoso.test/proxy.pac"));
}

TEST(DownloadRules, ZeroMeansTheDefaultTimeOut) {
  EXPECT_EQ(ScriptTimeoutMs(0), 30000u);
  EXPECT_EQ(ScriptTimeoutMs(250), 250u);
}

}  // namespace
