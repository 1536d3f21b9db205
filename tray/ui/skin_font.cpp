/*
 * Creates fonts sized in points for a window's resolution.
 */
#include "tray/ui/skin_font.h"

namespace engb::tray::ui {

// A negative height sets the character height without internal leading: 10 points at 96 dpi give
// 13.33, rounded to -13.
HFONT CreateSkinFont(int points, int weight, int dpi) {
  return ::CreateFontW(-::MulDiv(points, dpi, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_SWISS, L"ARIAL");
}

int WindowDpi(HWND window) {
  HDC dc = ::GetDC(window);
  if (!dc) return 96;
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(window, dc);
  return dpi;
}

}  // namespace engb::tray::ui
