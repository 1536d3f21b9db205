// The flat push button: a subclass of a dialog's push buttons that paints
// them as flat rounded rectangles in the skin's colours (normal, hovered,
// pressed) with white text, and turns a press and a release over the button
// into its command. CBaseDlg::SubclassButtons attaches it and
// CBaseDlg::ReleaseResources takes it off again.
//
// A button that holds a bitmap image (BM_SETIMAGE, the close button of a
// skinned dialog) shows the image in place of its text; a 32-bit image is
// blended with its alpha channel.
#pragma once

#include "tray/ui/core/flat_button_state.h"

#include <windows.h>

#include <memory>

namespace engb::tray::ui {

// The button-subclass record, stored as the button's user data while the
// subclass is attached.
struct FlatButtonRecord {
  WNDPROC previousProc = nullptr;
  FlatButtonState state = FlatButtonState::kNormal;
  HWND window = nullptr;
};

// True for a push button or default push button (checked by class name and
// button type).
bool IsFlatButtonCandidate(HWND control);

// Attaches the flat painter to button; the caller keeps the record until
// DetachFlatButton.
std::unique_ptr<FlatButtonRecord> AttachFlatButton(HWND button);

// Restores the button's own procedure and clears its user data, unless the
// button is gone or no longer carries this record.
void DetachFlatButton(const FlatButtonRecord& record);

// Paints the button as the flat painter does (used for WM_PAINT and on every
// state change).
void PaintFlatButton(HWND button, HDC dc, FlatButtonState state);

}  // namespace engb::tray::ui
