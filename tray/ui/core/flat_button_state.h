// The states of a flat push button and what moves it between them: the mouse
// turns a normal button into a hovered one, a press makes it pressed, and a
// release on a pressed button is a click only when the cursor is still over
// it. Every release of a pressed button, and the mouse leaving, make it
// normal again.
#pragma once

namespace engb::tray::ui {

// The values are the paint states of the button-subclass record.
enum class FlatButtonState : int { kNormal = 2, kPressed = 4, kHover = 8 };

enum class FlatButtonInput {
  kMouseMove,
  kLeftButtonDown,
  kLeftButtonUpInside,   // released with the cursor over the button
  kLeftButtonUpOutside,  // released with the cursor elsewhere
  kMouseLeave,
  kMouseHover,
};

struct FlatButtonTransition {
  FlatButtonState state = FlatButtonState::kNormal;
  bool handled = false;     // the state changed: repaint, and the control's own procedure does not see the message
  bool trackMouse = false;  // ask for leave and hover notifications
  bool click = false;       // send the button's command to its parent
};

FlatButtonTransition NextFlatButtonState(FlatButtonState state, FlatButtonInput input);

}  // namespace engb::tray::ui
