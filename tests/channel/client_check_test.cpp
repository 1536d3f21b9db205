/*
 * Loads three policy texts in turn into one database and checks that the client check follows
 * whichever was loaded last.
 */
#include "bridge/channel/client_check.h"
#include "tests/support/policy_database.h"

#include <gtest/gtest.h>

using namespace engb::test;

namespace {

// The switch follows the policy in force; without one the check stays on.
TEST(ClientCheck, FollowsThePolicyInForce) {
  PolicyDatabase db;
  const std::string example = ReadFile(BinDir() + L"device.json");
  const std::string on = "\"verify_clients\": true";
  // The switch is edited as text, so this exact spelling must occur in device.json; otherwise both
  // example rows would carry the same policy.
  const size_t at = example.find(on);
  ASSERT_NE(at, std::string::npos);
  std::string off = example;
  off.replace(at, on.size(), "\"verify_clients\": false");

  const struct {
    const char* what;
    std::string document;
    bool check;
  } cases[] = {
      {"policy asks for it", example, true},
      {"policy turns it off", off, false},
      {"no policy", "{}", true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(db.Load(c.document)) << c.what;
    EXPECT_EQ(EvaluateClientCheck(), c.check) << c.what;
  }
}

}  // namespace
