/*
 * Plays the timer ticks of a sliding popup by hand, so no window or waiting is needed.
 * AdvancePopupSlide gets the timer that fired and the popup's top edge by reference, and answers
 * with a move, a next timer or the end. The top edge is the only state carried from tick to tick,
 * so the slide out has to continue with the value the slide in left behind.
 */
#include "tray/ui/core/popup_slide.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engb::tray::ui::AdvancePopupSlide;
using engb::tray::ui::PopupSlideStep;

constexpr int kBottom = 1000;

// Slides a popup in until its stay timer starts; the heights it was moved to.
std::vector<int> SlideIn(int height, int& top) {
  // top is handed back to the caller because the stay and slide-out steps go on from it. The loop
  // is bounded so that a popup that never stops growing fails the test instead of hanging it.
  std::vector<int> heights;
  top = kBottom;
  for (int tick = 0; tick < 1000; ++tick) {
    const PopupSlideStep step = AdvancePopupSlide(engb::tray::ui::kPopupTimerSlideIn, top, kBottom, height, 3);
    if (step.action == PopupSlideStep::kNextTimer) {
      // The checks in this helper are EXPECT ones, since the fatal ASSERT macros need a function
      // returning void.
      EXPECT_EQ(step.nextTimer, engb::tray::ui::kPopupTimerStay);
      EXPECT_EQ(step.nextTimerMs, 3000u);
      return heights;
    }
    EXPECT_EQ(step.action, PopupSlideStep::kMove);
    heights.push_back(step.visibleHeight);
  }
  ADD_FAILURE() << "the popup never stopped growing";
  return heights;
}

TEST(PopupSlide, GrowsInFivePixelStepsUntilTheNextStepWouldPassItsHeight) {
  struct Case {
    int height;
    size_t steps;
    int finalHeight;
  };
  // For height 173, 34 steps reach 170 and the next would give 175, so growth ends there, 3 pixels
  // short. Height 4 is already passed by the first step, so the popup is never moved and the list
  // stays empty.
  const Case cases[] = {{175, 35, 175}, {173, 34, 170}, {5, 1, 5}, {4, 0, 0}, {0, 0, 0}, {101, 20, 100}};
  for (const Case& c : cases) {
    int top = 0;
    const std::vector<int> heights = SlideIn(c.height, top);
    ASSERT_EQ(heights.size(), c.steps) << "height " << c.height;
    for (size_t i = 0; i < heights.size(); ++i) EXPECT_EQ(heights[i], 5 * static_cast<int>(i + 1));
    if (!heights.empty()) {
      EXPECT_EQ(heights.back(), c.finalHeight) << "height " << c.height;
    }
  }
}

TEST(PopupSlide, StaysThenShrinksBackAndIsDestroyedWhenNothingIsVisible) {
  int top = 0;
  const std::vector<int> in = SlideIn(173, top);
  ASSERT_EQ(in.back(), 170);

  const PopupSlideStep stay = AdvancePopupSlide(engb::tray::ui::kPopupTimerStay, top, kBottom, 173, 3);
  EXPECT_EQ(stay.action, PopupSlideStep::kNextTimer);
  EXPECT_EQ(stay.nextTimer, engb::tray::ui::kPopupTimerSlideOut);
  EXPECT_EQ(stay.nextTimerMs, 10u);

  std::vector<int> out;
  // For height 173 the slide in leaves top at 1000 - 175 = 825. The first step out lowers it to
  // 830, which shows 170 pixels, and the 35th finds nothing visible and ends the popup. The size
  // check below keeps a faulty slide from looping forever.
  for (;;) {
    const PopupSlideStep step = AdvancePopupSlide(engb::tray::ui::kPopupTimerSlideOut, top, kBottom, 173, 3);
    if (step.action == PopupSlideStep::kDestroy) break;
    ASSERT_EQ(step.action, PopupSlideStep::kMove);
    out.push_back(step.visibleHeight);
    ASSERT_LT(out.size(), 100u);
  }
  // The step that stopped the growth had already moved the top edge up by one
  // more step, so the way out starts from the full height it stopped at.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), 170);
  EXPECT_EQ(out.back(), 5);
  EXPECT_EQ(out.size(), 34u);
}

TEST(PopupSlide, OtherTimersDoNothing) {
  int top = 500;
  const PopupSlideStep step = AdvancePopupSlide(123, top, kBottom, 175, 3);
  EXPECT_EQ(step.action, PopupSlideStep::kNone);
  EXPECT_EQ(top, 500);
}

// Seconds become milliseconds, capped at 0x7FFFFFFF = 2147483647. 2147483 s give 2147483000 ms and
// still fit, while one second more gives 2147484000 and is capped.
TEST(PopupSlide, TheStayLastsTheDisplayTimeUpToTheLongestTimerPeriod) {
  EXPECT_EQ(engb::tray::ui::PopupStayMs(0), 0u);
  EXPECT_EQ(engb::tray::ui::PopupStayMs(10), 10000u);
  EXPECT_EQ(engb::tray::ui::PopupStayMs(2147483), 2147483000u);
  EXPECT_EQ(engb::tray::ui::PopupStayMs(2147484), 0x7FFFFFFFu);   // would pass the limit
  EXPECT_EQ(engb::tray::ui::PopupStayMs(0xFFFFFFFFu), 0x7FFFFFFFu);  // no 32-bit wrap
}

}  // namespace
