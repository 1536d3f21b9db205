/*
 * Computes a button's next state and what its window has to do about it, as a pure function of the
 * current state and one input.
 */
#include "tray/ui/core/flat_button_state.h"

namespace engb::tray::ui {

FlatButtonTransition NextFlatButtonState(FlatButtonState state, FlatButtonInput input) {
  FlatButtonTransition next;
  next.state = state;
  switch (input) {
    case FlatButtonInput::kMouseMove:
      // Tracking is requested only on entering from normal, so further moves over a hovered button
      // do not ask again.
      if (state == FlatButtonState::kNormal) {
        next.state = FlatButtonState::kHover;
        next.trackMouse = true;
      }
      break;
    case FlatButtonInput::kLeftButtonDown:
      next.state = FlatButtonState::kPressed;
      break;
    case FlatButtonInput::kLeftButtonUpInside:
    case FlatButtonInput::kLeftButtonUpOutside:
      // A release without a preceding press on this button changes nothing and is no click.
      if (state == FlatButtonState::kPressed) {
        next.click = input == FlatButtonInput::kLeftButtonUpInside;
        next.state = FlatButtonState::kNormal;
      }
      break;
    case FlatButtonInput::kMouseLeave:
      next.state = FlatButtonState::kNormal;
      break;
    case FlatButtonInput::kMouseHover:
      next.state = FlatButtonState::kHover;
      break;
  }
  next.handled = next.state != state;
  return next;
}

}  // namespace engb::tray::ui
