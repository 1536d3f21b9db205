// CColorButton: owns the font of an owner-drawn button while the button is
// painted, and deletes it when the painting is done.
#pragma once

#include "common/win/unique_handle.h"

#include <windows.h>

namespace engb::tray::ui {

class CColorButton {
 public:
  explicit CColorButton(HFONT font) : m_font(font) {}
  HFONT font() const { return m_font.get(); }

 private:
  unique_gdi<HFONT> m_font;
};

}  // namespace engb::tray::ui
