/*
 * Compares the results of three small bridge helpers with fixed expected values, so that a change
 * in parsing, rounding or quoting shows up as a differing value.
 */
#include "bridge/avcontrol/core/launch_command_line.h"
#include "bridge/core/action_letter.h"
#include "bridge/core/retry_interval.h"

#include <gtest/gtest.h>

#include <vector>

namespace engb::bridge {
namespace {

// An argument of one character gives that character and a longer one its second, whatever the
// first is, so "debug" gives 'e'.
TEST(ActionLetter, TakesTheFirstOrSecondCharacterLowerCased) {
  const struct {
    std::vector<const wchar_t*> args;
    wchar_t letter;
  } cases[] = {
      {{L"Engbridge.exe"}, L'm'},
      {{L"Engbridge.exe", L"d"}, L'd'},
      {{L"Engbridge.exe", L"D"}, L'd'},
      {{L"Engbridge.exe", L"-d"}, L'd'},
      {{L"Engbridge.exe", L"/I", L"Name"}, L'i'},
      {{L"Engbridge.exe", L"debug"}, L'e'},
      {{L"Engbridge.exe", L"-x", L"status", L"key"}, L'x'},
      {{L"Engbridge.exe", L""}, L'\0'},
      {{L"Engbridge.exe", L"-\u00C4"}, L'\u00C4'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ActionLetter(static_cast<int>(c.args.size()), c.args.data()), c.letter)
        << testing::PrintToString(c.args.size() > 1 ? c.args[1] : L"(none)");
  }
}

// Each delay grows from the previous one after its fraction was cut: 125 gives 312 (not 312.5),
// and 312 gives 780. 76167 would give 190417 and is held at 86400.
TEST(RetryInterval, GrowsByTwoAndAHalfUpToOneDay) {
  RetryInterval interval;
  std::vector<int> delays;
  for (int i = 0; i < 14; ++i) delays.push_back(interval.Next());
  const std::vector<int> expected = {8, 20, 50, 125, 312, 780, 1950, 4875, 12187, 30467, 76167, 86400, 86400, 86400};
  EXPECT_EQ(delays, expected);
}

TEST(LaunchCommandLine, QuotesThePathAndKeepsTwoBlanksBeforeTheSwitch) {
  EXPECT_EQ(avcontrol::LaunchCommandLine(L"C:\\Program Files (x86)\\QUENVAR Software\\Halvorn\\Engbridge.exe"),
            L"\"C:\\Program Files (x86)\\QUENVAR Software\\Halvorn\\Engbridge.exe\"  -a");
}

}  // namespace
}  // namespace engb::bridge
