/*
 * Checks where the base address of the web API comes from: the policy first, then a value under
 * the product's HKLM key, then a built-in default. The first test drives IslWebApiBaseUrl through
 * combinations of these sources, and the second shows that a client built with a null argument
 * takes up the policy's address. In both, the policy and the setting must be in place before the
 * address is asked for.
 */
#include "tray/remote/web_api_address.h"

#include "common/install_locations.h"
#include "tests/support/log_capture.h"
#include "tests/support/policy_database.h"
#include "tests/support/win_test_support.h"
#include "tray/remote/core/remote_settings.h"
#include "tray/remote/core/remote_texts.h"
#include "tray/remote/isl_web_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace engb::test {
namespace {

// The entry for service 0 has the same name but another value, so a lookup by name alone would
// find "elsewhere/" and fail. The value goes into the JSON unescaped, so it must hold no quote or
// backslash.
std::string PolicyWithAddress(const std::string& value) {
  return R"({"service_configuration": [{"service": 0, "name": "isl_web_api", "value": "elsewhere/"},
     {"service": 9, "name": "isl_web_api", "value": ")" + value + R"("}]})";
}

TEST(WebApiAddress, PolicyFirstThenTheSettingThenTheBuiltInDefault) {
  const struct {
    const char* what;
    const char* policy;   // null: no document loaded (no database)
    const wchar_t* setting;  // null: value absent
    const char* expected;
  } cases[] = {
      {"policy", "https://isl.contoso.test/api/v1/", L"https://setting.test/api/", "https://isl.contoso.test/api/v1/"},
      {"empty policy value", "", L"https://setting.test/api/", "https://setting.test/api/"},
      {"no database", nullptr, L"https://setting.test/api/", "https://setting.test/api/"},
      {"nothing", nullptr, nullptr, engb::remote::kDefaultWebApiUrl},
      {"empty setting", "", L"", engb::remote::kDefaultWebApiUrl},
  };
  for (const auto& c : cases) {
    PolicyDatabase db;
    if (c.policy != nullptr) {
      ASSERT_TRUE(db.Load(PolicyWithAddress(c.policy))) << c.what;
    }
    // Declared outside the branch so that the object lives until the end of the iteration, past
    // the check that reads the setting.
    std::unique_ptr<ScopedHklmValue> setting;
    if (c.setting != nullptr) {
      setting = std::make_unique<ScopedHklmValue>(GetProductRegistryKey(), engb::remote::kWebApiUrlSetting, c.setting);
    } else {
      // A value left in the registry would be read in the "nothing" case and hide the default.
      ASSERT_TRUE(DeleteHklmValue32(GetProductRegistryKey(), engb::remote::kWebApiUrlSetting));
    }
    EXPECT_EQ(IslWebApiBaseUrl(), c.expected) << c.what;
  }
}

TEST(WebApiAddress, ThePolicysAddressIsWhatTheClientUses) {
  PolicyDatabase db;
  ASSERT_TRUE(db.Load(PolicyWithAddress("https://isl.contoso.test")));
  // Created before the client, so the count of one below covers its construction as well as the
  // request.
  LogCapture log;
  CIslWebApi api(nullptr);
  EXPECT_EQ(api.BaseUrl(), "https://isl.contoso.test");
  bool active = true;
  EXPECT_FALSE(api.GetSessionInfo("S|Jane|8842|k7Qe2Lm9|apiuser|dJ6iptqCawajr2cZ+FIWPg==", &active));
  EXPECT_THAT(log.Messages(engb::remote::kLogLoginInvalidUrl), ::testing::SizeIs(1))
      << "no \"/\" after the scheme: an invalid address";
}

}  // namespace
}  // namespace engb::test
