/*
 * Checks how the margins of a popup's text follow the size of its background picture. The expected
 * values correspond to 25 pixels left and right and 100 at the top for a popup of the picture's
 * own size, scaled by width and height separately.
 */
#include "tray/ui/core/popup_text_margins.h"

#include <gtest/gtest.h>

namespace {

TEST(PopupTextMargins, ScaleWithThePictureRoundingTheLeftDownAndTheOthersUp) {
  struct Case {
    int width, height, pictureWidth, pictureHeight;
    int left, right, top;
  };
  // At 150 of 300 pixels the side margins are 12.5, so left becomes 12 and right 13. At 100 of 175
  // the top is 57.14, which becomes 58.
  const Case cases[] = {
      {300, 175, 300, 175, 25, 25, 100},  // the notice at the picture's own size
      {600, 350, 300, 175, 50, 50, 200},  // twice the size
      {150, 100, 300, 175, 12, 13, 58},   // 12.5 and 57.14...
      {310, 175, 300, 175, 25, 26, 100},  // 25.83...
      {300, 5, 300, 175, 25, 25, 3},      // first step of sliding in: 2.857...
      {300, 0, 300, 175, 25, 25, 0},      // not visible yet
      {299, 174, 300, 175, 24, 25, 100},  // 24.91... and 99.43...
  };
  for (const Case& c : cases) {
    const auto m = engb::tray::ui::ComputePopupTextMargins(c.width, c.height, c.pictureWidth, c.pictureHeight);
    EXPECT_EQ(m.left, c.left) << c.width << "x" << c.height;
    EXPECT_EQ(m.right, c.right) << c.width << "x" << c.height;
    EXPECT_EQ(m.top, c.top) << c.width << "x" << c.height;
  }
}

// The picture's size is the divisor of the scaling, so a zero side needs its own answer. The other
// axis is still scaled as usual.
TEST(PopupTextMargins, APictureSideOfZeroGivesNoMarginOnThatAxis) {
  const auto m = engb::tray::ui::ComputePopupTextMargins(300, 175, 0, 175);
  EXPECT_EQ(m.left, 0);
  EXPECT_EQ(m.right, 0);
  EXPECT_EQ(m.top, 100);
  const auto n = engb::tray::ui::ComputePopupTextMargins(300, 175, 300, 0);
  EXPECT_EQ(n.left, 25);
  EXPECT_EQ(n.top, 0);
}

}  // namespace
