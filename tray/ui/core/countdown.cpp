/*
 * Works out the countdown from two times passed in, so it needs no clock and keeps no state.
 */
#include "tray/ui/core/countdown.h"

#include "common/outside/uitext.h"

namespace engb::tray::ui {

std::int64_t SecondsLeft(std::int64_t start, std::int64_t now) {
  const std::int64_t left = start + kCountdownSeconds - now;
  return left > 0 ? left : 0;
}

// With start 1000, SecondsLeft reaches 0 at 1060, but this turns true only at 1061.
bool CountdownOver(std::int64_t start, std::int64_t now) { return now - start > kCountdownSeconds; }

unsigned RestartPromptStringId(std::uint32_t exitFlags) {
  return exitFlags == kExitFlagsReboot ? IDS_RESTART_PROMPT : IDS_SHUTDOWN_PROMPT;
}

}  // namespace engb::tray::ui
