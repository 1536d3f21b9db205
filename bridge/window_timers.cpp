/*
 * Forwards timer calls to SetTimer and KillTimer, reporting them first to an optional recorder
 * kept in one atomic pointer.
 */
#include "bridge/window_timers.h"

#include <atomic>

namespace engb::bridge {

namespace {
std::atomic<TimerRecorder> g_recorder{nullptr};
}

UINT_PTR ArmTimer(HWND window, UINT_PTR id, UINT delayMs) {
  // One load into a local keeps the test and the call on the same pointer.
  if (const TimerRecorder record = g_recorder.load(std::memory_order_relaxed)) {
    record(window, TimerAction::Arm, id, delayMs);
  }
  return ::SetTimer(window, id, delayMs, nullptr);
}

BOOL DisarmTimer(HWND window, UINT_PTR id) {
  if (const TimerRecorder record = g_recorder.load(std::memory_order_relaxed)) {
    record(window, TimerAction::Disarm, id, 0);
  }
  return ::KillTimer(window, id);
}

void SetTimerRecorder(TimerRecorder recorder) { g_recorder.store(recorder); }

}  // namespace engb::bridge
