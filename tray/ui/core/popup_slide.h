// The movement of a notification popup: it grows upwards out of the bottom
// edge of the work area in 5-pixel steps (timer 16, every 10 ms) until the
// next step would pass its height, stays fully shown (timer 17, the display
// time), then shrinks back in 5-pixel steps (timer 18) and is destroyed once
// nothing of it is visible. A popup of height 175 ends at 175 pixels after 35
// steps; one of height 173 ends at 170.
#pragma once

#include <cstdint>

namespace engb::tray::ui {

enum PopupTimer : unsigned {
  kPopupTimerSlideIn = 16,
  kPopupTimerStay = 17,
  kPopupTimerSlideOut = 18,
};

inline constexpr int kPopupStepPixels = 5;
inline constexpr unsigned kPopupStepMs = 10;

// What the popup's window does for one timer tick.
struct PopupSlideStep {
  enum Action {
    kMove,       // move to the new top edge with visibleHeight
    kNextTimer,  // stop the running timer, start nextTimer with nextTimerMs
    kDestroy,    // stop the running timer and destroy the window
    kNone,       // not an animation timer
  };
  Action action = kNone;
  int visibleHeight = 0;
  unsigned nextTimer = 0;
  unsigned nextTimerMs = 0;
};

// Advances the popup by one tick of timerId. top is the popup's current top
// edge and is updated; bottom is the work area's bottom edge.
PopupSlideStep AdvancePopupSlide(unsigned timerId, int& top, int bottom, int height,
                                 std::uint32_t displaySeconds);

// The stay timer's period: displaySeconds in milliseconds, at most the
// longest period a window timer accepts.
unsigned PopupStayMs(std::uint32_t displaySeconds);

}  // namespace engb::tray::ui
