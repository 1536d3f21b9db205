/*
 * Halves the space left on each axis to find the window's new corner, keeping its size; if either
 * rectangle cannot be read, the window is left alone.
 */
#include "tray/ui/center_on_desktop.h"

namespace engb::tray::ui {

void CenterOnDesktop(HWND window) {
  RECT desktop{};
  RECT own{};
  if (!::GetWindowRect(::GetDesktopWindow(), &desktop) || !::GetWindowRect(window, &own)) return;
  // 400 pixels on a 1920-pixel desktop gives 1520 / 2 = 760.
  const int x = desktop.left + ((desktop.right - desktop.left) - (own.right - own.left)) / 2;
  const int y = desktop.top + ((desktop.bottom - desktop.top) - (own.bottom - own.top)) / 2;
  ::SetWindowPos(window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE);
  ::SetForegroundWindow(window);
}

}  // namespace engb::tray::ui
