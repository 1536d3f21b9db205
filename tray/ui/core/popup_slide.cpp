/*
 * Decides what a popup does on each timer tick; the caller owns the window, the timers and the top
 * edge, which is passed back in on the next tick.
 */
#include "tray/ui/core/popup_slide.h"

namespace engb::tray::ui {
namespace {

constexpr std::uint64_t kLongestTimerMs = 0x7FFFFFFF;

}  // namespace

unsigned PopupStayMs(std::uint32_t displaySeconds) {
  // The product is formed in 64 bits because 5,000,000 seconds is already 5,000,000,000 ms, more
  // than 32 bits hold; it is then capped.
  const std::uint64_t ms = static_cast<std::uint64_t>(displaySeconds) * 1000;
  return static_cast<unsigned>(ms < kLongestTimerMs ? ms : kLongestTimerMs);
}

PopupSlideStep AdvancePopupSlide(unsigned timerId, int& top, int bottom, int height,
                                 std::uint32_t displaySeconds) {
  PopupSlideStep step;
  switch (timerId) {
    case kPopupTimerSlideIn:
      // The top edge moves even when the step is refused. At height 173 the 35th tick makes 175,
      // so the window stays at 170, and the first slide-out tick brings the edge back to 170.
      top -= kPopupStepPixels;
      if (bottom - top > height) {
        step.action = PopupSlideStep::kNextTimer;
        step.nextTimer = kPopupTimerStay;
        step.nextTimerMs = PopupStayMs(displaySeconds);
      } else {
        step.action = PopupSlideStep::kMove;
        step.visibleHeight = bottom - top;
      }
      break;
    case kPopupTimerStay:
      step.action = PopupSlideStep::kNextTimer;
      step.nextTimer = kPopupTimerSlideOut;
      step.nextTimerMs = kPopupStepMs;
      break;
    case kPopupTimerSlideOut:
      top += kPopupStepPixels;
      if (bottom - top <= 0) {
        step.action = PopupSlideStep::kDestroy;
      } else {
        step.action = PopupSlideStep::kMove;
        step.visibleHeight = bottom - top;
      }
      break;
    default:
      break;
  }
  return step;
}

}  // namespace engb::tray::ui
