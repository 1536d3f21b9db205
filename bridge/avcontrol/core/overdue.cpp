/*
 * Decides from plain numbers whether an overdue alert goes out and how long to wait before the
 * next look. The caller supplies the current time and the last alert, so no clock is read and no
 * state is kept here.
 */
#include "bridge/avcontrol/core/overdue.h"

namespace engb::avcontrol {

int EffectiveTimeWindowMinutes(int minutes) {
  return minutes < kMinimumTimeWindowMinutes ? kDefaultTimeWindowMinutes : minutes;
}

OverdueDecision DecideOverdue(std::int64_t elapsed, int timeWindowMinutes, std::int64_t lastAlert,
                              int suppressionMinutes, std::int64_t now) {
  const std::int64_t window = static_cast<std::int64_t>(EffectiveTimeWindowMinutes(timeWindowMinutes)) * 60;
  // A rule without a suppression interval would re-arm at once after every
  // alert: it counts as one minute.
  const std::int64_t suppression = static_cast<std::int64_t>(suppressionMinutes < 1 ? 1 : suppressionMinutes) * 60;
  OverdueDecision decision;
  // An event exactly as old as the window is not overdue yet; the wait is then 0.
  if (elapsed <= window) {
    decision.nextSeconds = static_cast<std::int32_t>(window - elapsed);
  } else if (lastAlert < 0) {
    decision = {OverdueCase::NeverAlerted, true, static_cast<std::int32_t>(suppression)};
  } else if (now - lastAlert < suppression) {
    // With 10 minutes of suppression and an alert 240 s ago, the wait is 600 - 240 = 360 s.
    decision = {OverdueCase::Suppressed, false, static_cast<std::int32_t>(suppression - (now - lastAlert))};
  } else {
    decision = {OverdueCase::SuppressionOver, true, static_cast<std::int32_t>(suppression)};
  }
  return decision;
}

// The comparison keeps the unsigned subtraction from wrapping once the uptime has passed the
// limit.
unsigned FirstDefinitionsCheckMs(unsigned uptimeMs) { return uptimeMs < 3600000u ? 3600000u - uptimeMs : 200u; }
unsigned FirstScanCheckMs(unsigned uptimeMs) { return uptimeMs < 300000u ? 300000u - uptimeMs : 400u; }

}  // namespace engb::avcontrol
