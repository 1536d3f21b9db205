// The countdown of the restart-or-shutdown dialog and the upgrade prompt:
// each gives the user 60 seconds from the moment it is shown, shows the
// seconds left, and ends by itself once more than 60 seconds have passed.
// Times are seconds since 1970 (64 bits).
#pragma once

#include <cstdint>

namespace engb::tray::ui {

inline constexpr std::int64_t kCountdownSeconds = 60;

// ExitWindowsEx's restart flag: a request of exactly this is a restart, any
// other a shutdown.
inline constexpr std::uint32_t kExitFlagsReboot = 2;

// Seconds left to show: start + 60 - now, never below 0 (a clock set back
// shows more than 60).
std::int64_t SecondsLeft(std::int64_t start, std::int64_t now);

// True once more than 60 seconds have passed since start; a clock set back
// before start never ends the countdown.
bool CountdownOver(std::int64_t start, std::int64_t now);

// The message of the restart-or-shutdown dialog: the restart text for
// exactly kExitFlagsReboot, the shutdown text for anything else.
unsigned RestartPromptStringId(std::uint32_t exitFlags);

}  // namespace engb::tray::ui
