/*
 * Tests per-request timing: a RequestTimer opens a request and names its kind, PhaseScope objects
 * inside it charge time and entries to a phase, and Snapshot returns one row per kind. Totals
 * outlive the timers, so the fixture clears them before and after a test. Inner blocks end the
 * timers by scope before Snapshot is read. The last test formats hand-made rows and needs no
 * timers.
 */
#include "common/core/phase_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace engb::phases;
using namespace std::chrono_literals;

namespace {

class PhaseTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTotals();
    SetPhaseTimersEnabled(true);
  }
  void TearDown() override {
    SetPhaseTimersEnabled(false);
    ResetTotals();
  }
};

// Returns a pointer into the caller's vector, so the snapshot must stay in a variable for as long
// as the row is used; nullptr means the kind was not recorded.
const KindTotals* Find(const std::vector<KindTotals>& totals, const std::string& kind) {
  for (const auto& row : totals)
    if (row.kind == kind) return &row;
  return nullptr;
}

std::uint64_t Sum(const KindTotals& row) {
  std::uint64_t sum = 0;
  for (auto n : row.nanoseconds) sum += n;
  return sum;
}

TEST_F(PhaseTimerTest, SwitchedOffRecordsNothing) {
  SetPhaseTimersEnabled(false);
  {
    RequestTimer request;
    request.SetKind("ping");
    PhaseScope log(kLog);
  }
  EXPECT_TRUE(Snapshot().empty());
}

// A nested scope pauses the one around it: each phase gets at least the
// time spent in it, and together they never exceed the request's own time.
TEST_F(PhaseTimerTest, NestedScopesChargeTimeOnce) {
  const auto start = std::chrono::steady_clock::now();
  {
    RequestTimer request;
    request.SetKind("secured");
    PhaseScope log(kLog);
    std::this_thread::sleep_for(20ms);
    {
      PhaseScope crypto(kCrypto);
      std::this_thread::sleep_for(10ms);
    }
  }
  const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  const auto totals = Snapshot();
  const KindTotals* row = Find(totals, "secured");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->requests, 1u);
  EXPECT_GE(row->nanoseconds[kLog], 20'000'000u);
  EXPECT_GE(row->nanoseconds[kCrypto], 10'000'000u);
  EXPECT_EQ(row->nanoseconds[kSocket], 0u);
  EXPECT_EQ(row->entries[kLog], 1u);
  EXPECT_EQ(row->entries[kCrypto], 1u);
  EXPECT_EQ(row->entries[kSocket], 0u);
  // If the inner 10 ms were also charged to the log phase, the sum would be about 40 ms against a
  // wall time of about 30 ms.
  EXPECT_LE(Sum(*row), static_cast<std::uint64_t>(wall.count()));
}

TEST_F(PhaseTimerTest, OnlyTimedRequestsAreCounted) {
  { PhaseScope outside(kLog); }  // no request on this thread
  {
    RequestTimer outer;
    outer.SetKind("ping");
    RequestTimer inner;  // does nothing
    inner.SetKind("inner");
  }
  std::thread([] { PhaseScope other(kSocket); }).join();
  const auto totals = Snapshot();
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].kind, "ping");
  EXPECT_EQ(totals[0].requests, 1u);
}

TEST_F(PhaseTimerTest, KindsFromPeersAreBoundedAndCsvSafe) {
  for (int i = 0; i < 40; ++i) {
    RequestTimer request;
    request.SetKind("kind" + std::to_string(i));
  }
  {
    RequestTimer request;  // a new kind once the table is full
    request.SetKind("late,\r\nname");
  }
  auto totals = Snapshot();
  ASSERT_EQ(totals.size(), kMaxKinds);
  EXPECT_EQ(totals.back().kind, kOtherKind);
  // 41 requests ran; the rows before the last hold one each, and the remainder lands in the shared
  // row.
  EXPECT_EQ(totals.back().requests, 41u - (kMaxKinds - 1));

  ResetTotals();
  {
    RequestTimer request;
    request.SetKind("a,b\nc" + std::string(100, 'x'));
  }
  {
    RequestTimer request;  // no kind given
  }
  totals = Snapshot();
  ASSERT_EQ(totals.size(), 2u);
  // The comma and the line break each become an underscore, giving the five characters "a_b_c",
  // and the x's fill the rest up to the limit.
  EXPECT_EQ(totals[0].kind, "a_b_c" + std::string(kMaxKindChars - 5, 'x'));
  EXPECT_EQ(totals[1].kind, "unnamed");
}

TEST(PhaseTimerFormat, MeansPerRequestInMicroseconds) {
  // The fields are kind, requests, nanoseconds per phase and entries per phase. Dispatch is
  // 4'000'000 ns / 4 requests = 1000.0 us, and log calls are 12 / 4 = 3.00.
  KindTotals ping{"ping", 4, {4'000'000, 2'000, 0, 1'234'000, 6'000}, {0, 12, 0, 4, 2}};
  // With zero requests the means are printed as zero instead of dividing by zero.
  KindTotals none{"none", 0, {5, 5, 5, 5, 5}, {1, 1, 1, 1, 1}};
  EXPECT_EQ(FormatTotals({ping, none}),
            "kind,requests,dispatch_us,log_us,crypto_us,socket_us,outside_us,"
            "dispatch_calls,log_calls,crypto_calls,socket_calls,outside_calls\n"
            "ping,4,1000.0,0.5,0.0,308.5,1.5,0.00,3.00,0.00,1.00,0.50\n"
            "none,0,0.0,0.0,0.0,0.0,0.0,0.00,0.00,0.00,0.00,0.00\n");
}

}  // namespace
