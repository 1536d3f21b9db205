/*
 * Checks which links IsWebLink accepts: http or https in upper or lower case, with something after
 * the two slashes and no control character in the whole text.
 */
#include "tray/core/web_link.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LinkCase {
  const char* link;
  bool web;
};

TEST(WebLink, OnlyHttpAndHttpsPagesAreOpened) {
  const LinkCase cases[] = {
      {"http://localhost:30861/aerolume/support", true},
      {"https://portal.example.test/", true},
      {"HTTPS://Portal.Example.Test", true},
      {"http://", false},                           // nothing after the scheme
      {"", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc.exe", false},
      {"javascript:alert(1)", false},
      {"ms-settings:network", false},
      {" http://leading.blank.test/", false},
      {"httpx://example.test/", false},
      {"http:/one-slash.test/", false},
      {"http://example.test/\r\nsecond line", false},
  };
  for (const LinkCase& c : cases) EXPECT_EQ(engb::tray::IsWebLink(c.link), c.web) << c.link;
}

TEST(WebLink, AControlCharacterAnywhereRefusesTheLink) {
  std::string link = "http://example.test/a";
  link[10] = '\0';
  EXPECT_FALSE(engb::tray::IsWebLink(link));
  EXPECT_FALSE(engb::tray::IsWebLink("http://example.test/\x7f"));
}

}  // namespace
