// Places a window at the centre of the desktop and brings it to the front.
#pragma once

#include <windows.h>

namespace engb::tray::ui {

void CenterOnDesktop(HWND window);

}  // namespace engb::tray::ui
