/*
 * Checks the mappings used when a detection is stored: detector types to record types, policy
 * choices to browsers, and a result copied into a proxy record.
 */
#include "tray/proxy/core/refresh_rules.h"

#include <gtest/gtest.h>

#include <string>

using namespace engb::detect;

namespace {

// Types 1 to 6 have a counterpart; anything outside that range gives -1.
TEST(RefreshRules, DetectorTypesInLibcurlNumbering) {
  const struct {
    int detector;
    int record;
  } cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, -1}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(RecordProxyType(c.detector), c.record) << c.detector;
}

// Choices 2 and 3 both mean Firefox, and unknown ones fall back to Internet Explorer.
TEST(RefreshRules, PolicyBrowserChoices) {
  const struct {
    int choice;
    BrowserKind kind;
  } cases[] = {{1, kBrowserInternetExplorer}, {2, kBrowserFirefox},  {3, kBrowserFirefox},
               {4, kBrowserOpera},            {0, kBrowserInternetExplorer}, {5, kBrowserInternetExplorer}};
  for (const auto& c : cases) EXPECT_EQ(BrowserForPolicyChoice(c.choice), c.kind) << c.choice;
}

TEST(RefreshRules, ADetectionReplacesHostPortAndTypeOnly) {
  engb::proxy::ProxyRecord record;
  record.mode = 2;
  record.source = 4;
  record.authorizationType = 0;
  ProxyDetectionResult result;
  // Longer than the record can hold: 79 of the 100 characters remain.
  result.host = std::string(100, 'h');
  result.port = 1080;
  result.type = kTypeSocks;
  ApplyDetection(record, result);
  EXPECT_EQ(engb::proxy::HostText(record), std::string(79, 'h'));
  EXPECT_EQ(record.port, 1080);
  EXPECT_EQ(record.proxyType, 4);
  EXPECT_EQ(record.mode, 2);
  EXPECT_EQ(record.source, 4);
}

}  // namespace
