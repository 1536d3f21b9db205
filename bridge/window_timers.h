// The timers of the service's hidden windows (the service window and the
// alerts window). Every SetTimer and KillTimer of theirs goes through
// ArmTimer and DisarmTimer, so that a test can see what was armed, with its
// delay, without waiting for it to fire.
#pragma once

#include <windows.h>

namespace engb::bridge {

// SetTimer(window, id, delayMs, null).
UINT_PTR ArmTimer(HWND window, UINT_PTR id, UINT delayMs);
// KillTimer(window, id).
BOOL DisarmTimer(HWND window, UINT_PTR id);

enum class TimerAction { Arm, Disarm };
// Test seam: when set, called by ArmTimer and DisarmTimer (delay 0 for a
// kill) on the calling thread before the timer call is made. Nothing but a
// test sets it; unset, it costs one load per call.
using TimerRecorder = void (*)(HWND window, TimerAction action, UINT_PTR id, UINT delayMs);
void SetTimerRecorder(TimerRecorder recorder);

}  // namespace engb::bridge
