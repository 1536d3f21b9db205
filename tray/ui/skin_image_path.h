// Paths of the skin bitmaps: "images\<brand id><name>" relative to the
// process's current directory, with the brand number of the shared brand
// block (0 when it is not mapped).
#pragma once

#include <string>

namespace engb::tray::ui {

// name begins with a backslash ("\close.bmp"); empty when the path would be
// longer than 259 characters.
std::wstring SkinImagePath(const wchar_t* name);

}  // namespace engb::tray::ui
