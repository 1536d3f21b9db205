/*
 * Checks the state machine of a flat button without a window or real mouse: NextFlatButtonState
 * takes a state and an input and returns the next state with three flags. A table covers single
 * transitions. A second test chains calls, passing the state of one result into the next, which is
 * how the press is remembered between inputs.
 */
#include "tray/ui/core/flat_button_state.h"

#include <gtest/gtest.h>

namespace {

using engb::tray::ui::FlatButtonInput;
using engb::tray::ui::FlatButtonState;
using engb::tray::ui::NextFlatButtonState;

TEST(FlatButtonState, EachInputInEachState) {
  constexpr auto N = FlatButtonState::kNormal;
  constexpr auto P = FlatButtonState::kPressed;
  constexpr auto H = FlatButtonState::kHover;
  struct Case {
    FlatButtonState from;
    FlatButtonInput input;
    FlatButtonState to;
    // In the rows below handled is true exactly where the state changes, so an input without
    // effect counts as unhandled. track is set only when a mouse move takes the button from normal
    // to hover, and click only when a pressed button is released inside it.
    bool handled, track, click;
  };
  const Case cases[] = {
      {N, FlatButtonInput::kMouseMove, H, true, true, false},
      {H, FlatButtonInput::kMouseMove, H, false, false, false},
      {P, FlatButtonInput::kMouseMove, P, false, false, false},  // dragging over a pressed button keeps it pressed
      {N, FlatButtonInput::kLeftButtonDown, P, true, false, false},
      {H, FlatButtonInput::kLeftButtonDown, P, true, false, false},
      {P, FlatButtonInput::kLeftButtonDown, P, false, false, false},
      {P, FlatButtonInput::kLeftButtonUpInside, N, true, false, true},
      {P, FlatButtonInput::kLeftButtonUpOutside, N, true, false, false},
      {H, FlatButtonInput::kLeftButtonUpInside, H, false, false, false},  // no press, no click
      {N, FlatButtonInput::kLeftButtonUpInside, N, false, false, false},
      {P, FlatButtonInput::kMouseLeave, N, true, false, false},
      {H, FlatButtonInput::kMouseLeave, N, true, false, false},
      {N, FlatButtonInput::kMouseLeave, N, false, false, false},
      {N, FlatButtonInput::kMouseHover, H, true, false, false},
      {P, FlatButtonInput::kMouseHover, H, true, false, false},
      {H, FlatButtonInput::kMouseHover, H, false, false, false},
  };
  for (const Case& c : cases) {
    const auto next = NextFlatButtonState(c.from, c.input);
    SCOPED_TRACE(testing::Message() << "from " << static_cast<int>(c.from) << " input " << static_cast<int>(c.input));
    EXPECT_EQ(next.state, c.to);
    EXPECT_EQ(next.handled, c.handled);
    EXPECT_EQ(next.trackMouse, c.track);
    EXPECT_EQ(next.click, c.click);
  }
}

// The release outside already returns the button to normal, so the release inside that follows has
// no press to complete. The states run normal, pressed, normal, normal.
TEST(FlatButtonState, APressReleasedOutsideAndThenInsideIsNoClick) {
  auto step = NextFlatButtonState(FlatButtonState::kNormal, FlatButtonInput::kLeftButtonDown);
  step = NextFlatButtonState(step.state, FlatButtonInput::kLeftButtonUpOutside);
  EXPECT_FALSE(step.click);
  step = NextFlatButtonState(step.state, FlatButtonInput::kLeftButtonUpInside);
  EXPECT_FALSE(step.click);
}

}  // namespace
