// The typeface of every skinned text (headings, texts, flat buttons, popups):
// Arial at a given size in points. The font asks for a proportional face of
// the Swiss family, so that a system without Arial shows its nearest sans
// serif face rather than a fixed-pitch one.
#pragma once

#include <windows.h>

namespace engb::tray::ui {

// points at dpi pixels per inch (LOGPIXELSY of the device it is drawn on);
// weight FW_NORMAL or FW_BOLD. The caller deletes the font.
HFONT CreateSkinFont(int points, int weight, int dpi);

// LOGPIXELSY of window's device context (96 when it cannot be read).
int WindowDpi(HWND window);

}  // namespace engb::tray::ui
