/*
 * Runs a login and three sealed commands through the listening service and checks the CSV of phase
 * times it leaves behind. Restart puts the setting in place, restarts the fixture's server and
 * clears the totals; the test then sends its requests through TestKiv and stops the server before
 * it reads the file. Rows turns the file into numbers by request kind, and Us and Calls pick a
 * column from such a row.
 */
#include "bridge/channel/phase_times_file.h"
#include "common/core/phase_timer.h"
#include "common/core/scope_exit.h"
#include "common/install_locations.h"
#include "tests/channel/channel_fixture.h"

#include <gmock/gmock.h>

using namespace engb;
using namespace engb::test;
using testing::StartsWith;

namespace {

class PhaseTimesTest : public ChannelTest {
 protected:
  // Restarts the server with the phase times file set (or left unset), as
  // the service reads it when it starts listening.
  void Restart(const std::wstring& file) {
    // An empty name leaves the registry untouched, which is how the second test gets a start
    // without the setting.
    if (!file.empty()) settings_.Set(GetProductRegistryKey(), channel::kPhaseTimesFileSetting, file);
    server_->StopListening();
    // Cleared between the stop and the start, so requests served before the restart do not count
    // in the totals.
    phases::ResetTotals();
    ASSERT_TRUE(server_->StartListening());
  }
  // The rows of the file, by kind: the columns after the kind.
  std::map<std::string, std::vector<double>> Rows(const std::wstring& file) const {
    std::map<std::string, std::vector<double>> rows;
    const auto lines = Lines(ReadFile(file));
    // Starts at 1 to skip the heading line.
    for (size_t i = 1; i < lines.size(); ++i) {
      std::vector<double> numbers;
      const size_t comma = lines[i].find(',');
      // Each comma starts a number: "auth,1,250" gives the kind "auth" and the numbers 1 and 250.
      // stod stops at the next comma, so the rest of the line need not be cut off.
      for (size_t at = comma; at != std::string::npos; at = lines[i].find(',', at + 1))
        numbers.push_back(std::stod(lines[i].substr(at + 1)));
      rows[lines[i].substr(0, comma)] = numbers;
    }
    return rows;
  }
};

// Columns after the kind: requests, then the microseconds of each phase, then
// the calls of each phase.
constexpr int kRequests = 0;
// A phase's value is its offset after the request count. With the five phases of the heading, a
// phase of value 2 has its time in column 3 and its calls in column 8.
constexpr int Us(phases::Phase phase) { return 1 + phase; }
constexpr int Calls(phases::Phase phase) { return 1 + phases::kPhaseCount + phase; }

TEST_F(PhaseTimesTest, ServedRequestsAreTimedByKindAndWrittenAtTheStop) {
  const std::wstring file = dir_.File(L"phases.csv");
  Restart(file);
  // Switches the timers off on every way out, also after a failed ASSERT, so they do not stay on
  // for a later test.
  const auto off = scope_exit([] { phases::SetPhaseTimersEnabled(false); });

  TestKiv kiv;
  LoopbackClient client;
  ASSERT_TRUE(kiv.Login(client, -1).has_value());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(client.Request("POST", "/secured", kiv.Seal("{\"command\": \"status\"}")));
    ASSERT_TRUE(client.ReadResponse().has_value());
  }
  server_->StopListening();

  const auto lines = Lines(ReadFile(file));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "kind,requests,dispatch_us,log_us,crypto_us,socket_us,outside_us,dispatch_calls,log_calls,"
                      "crypto_calls,socket_calls,outside_calls");
  const auto rows = Rows(file);
  ASSERT_EQ(rows.count("secured"), 1u) << ReadFile(file);
  const auto& secured = rows.at("secured");
  EXPECT_EQ(secured[kRequests], 3);
  EXPECT_EQ(secured[Calls(phases::kCrypto)], 2) << "one decryption and one encryption";
  EXPECT_EQ(secured[Calls(phases::kSocket)], 1) << "one send of the whole response";
  EXPECT_GE(secured[Calls(phases::kLog)], 2) << "at least the command and its data";
  EXPECT_GT(secured[Us(phases::kCrypto)], 0);
  EXPECT_GT(secured[Us(phases::kLog)], 0);
  ASSERT_EQ(rows.count("auth"), 1u);
  EXPECT_EQ(rows.at("auth")[kRequests], 1);
  EXPECT_EQ(rows.at("auth")[Calls(phases::kCrypto)], 1) << "the login";
}

TEST_F(PhaseTimesTest, WithoutTheSettingNothingIsTimedOrWritten) {
  Restart(L"");
  EXPECT_FALSE(phases::PhaseTimersEnabled());
  TestKiv kiv;
  LoopbackClient client;
  ASSERT_TRUE(kiv.Login(client, -1).has_value());
  server_->StopListening();
  EXPECT_TRUE(phases::Snapshot().empty());
}

}  // namespace
