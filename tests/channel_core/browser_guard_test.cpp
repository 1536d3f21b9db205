/*
 * Passes request headers to IsBrowserRequest with port 14107 and checks which ones mark a browser.
 * A loopback Host passes in any letter case, with that port or none; Origin, Sec-Fetch-Site, a
 * foreign host or another port does not.
 */
#include "bridge/channel/core/browser_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace engb::channel {
namespace {

TEST(BrowserGuard, OnlyNativePeersHeadersPass) {
  const struct {
    std::string headers;
    bool browser;
  } cases[] = {
      {"", false},
      {"Host: 127.0.0.1:14107\r\nContent-Length: 3\r\n", false},
      {"Host: localhost:14107\r\n", false},
      {"host: LOCALHOST\r\n", false},
      {"Host: [::1]:14107\r\n", false},
      {"Content-Type: application/json\r\nAccept: */*\r\n", false},
      {"Origin: https://example.com\r\n", true},
      {"origin: null\r\n", true},
      {"Sec-Fetch-Site: cross-site\r\n", true},
      {"Host: evil.example:14107\r\n", true},
      {"Host: 127.0.0.1.evil.example:14107\r\n", true},
      {"Host: localhost:8080\r\n", true},
      {"Host: 127.0.0.2:14107\r\n", true},
  };
  for (const auto& c : cases) {
    // Adds the request line and the closing blank line, so a case lists only its header lines.
    const std::string header = "POST /auth HTTP/1.1\r\n" + c.headers + "\r\n";
    EXPECT_EQ(IsBrowserRequest(header, 14107), c.browser) << c.headers;
  }
}

}  // namespace
}  // namespace engb::channel
