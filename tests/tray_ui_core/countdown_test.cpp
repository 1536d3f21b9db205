#include "tray/ui/core/countdown.h"

#include "common/outside/uitext.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace engb::tray::ui;

constexpr std::int64_t kStart = 1714557600;  // any time of day

TEST(Countdown, ShowsTheSecondsLeftAndEndsOnlyOnceMoreThanSixtyHavePassed) {
  const struct {
    std::int64_t elapsed;
    std::int64_t left;
    bool over;
  } cases[] = {
      {0, 60, false},  {2, 58, false},  {59, 1, false}, {60, 0, false},
      {61, 0, true},   {62, 0, true},   {3600, 0, true},
      // A clock set back: more than 60 left, never over.
      {-1, 61, false}, {-600, 660, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(SecondsLeft(kStart, kStart + c.elapsed), c.left);
    EXPECT_EQ(CountdownOver(kStart, kStart + c.elapsed), c.over);
  }
}

TEST(Countdown, ARestartIsExactlyTheRebootFlagAndEverythingElseShutsDown) {
  const struct {
    std::uint32_t flags;
    unsigned stringId;
  } cases[] = {
      {2, IDS_RESTART_PROMPT},          // EWX_REBOOT
      {1, IDS_SHUTDOWN_PROMPT},         // EWX_SHUTDOWN
      {8, IDS_SHUTDOWN_PROMPT},         // EWX_POWEROFF
      {0, IDS_SHUTDOWN_PROMPT},         // EWX_LOGOFF
      {2 | 4, IDS_SHUTDOWN_PROMPT},     // a forced reboot is not exactly the reboot flag
      {0x40, IDS_SHUTDOWN_PROMPT},      // EWX_RESTARTAPPS
  };
  for (const auto& c : cases) EXPECT_EQ(RestartPromptStringId(c.flags), c.stringId) << c.flags;
}

}  // namespace
