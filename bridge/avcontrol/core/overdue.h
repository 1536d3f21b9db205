// When an overdue alert is due: the rule's time window and suppression
// interval against the time since the awaited event (a scan, an update) and
// the time of the rule's last alert.
#pragma once

#include <cstdint>

namespace engb::avcontrol {

inline constexpr int kMinimumTimeWindowMinutes = 60;
inline constexpr int kDefaultTimeWindowMinutes = 2880;  // 2 days

// Windows shorter than an hour count as two days.
int EffectiveTimeWindowMinutes(int minutes);

enum class OverdueCase { NotOverdue, NeverAlerted, Suppressed, SuppressionOver };
struct OverdueDecision {
  OverdueCase kind = OverdueCase::NotOverdue;
  bool sendAlert = false;
  std::int32_t nextSeconds = 0;  // when to check the rule again
};
// elapsed: seconds since the event; lastAlert: time of the rule's last alert
// (negative: never); now: seconds since 1970. A suppression interval below
// one minute counts as one minute.
OverdueDecision DecideOverdue(std::int64_t elapsed, int timeWindowMinutes, std::int64_t lastAlert,
                              int suppressionMinutes, std::int64_t now);

// First checks after the alerts thread starts: the definitions check an hour
// after boot (at once, 200 ms, when up longer), the scan check five minutes
// after boot (400 ms when up longer).
unsigned FirstDefinitionsCheckMs(unsigned uptimeMs);
unsigned FirstScanCheckMs(unsigned uptimeMs);

}  // namespace engb::avcontrol
