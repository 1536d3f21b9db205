// Where a skin bitmap of the tray's dialogs lives: "images\<brand id><name>",
// relative to the process's current directory. Each brand has its own
// folder of skins below "images".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engb::tray::ui {

inline constexpr std::size_t kMaxSkinPath = 260;  // characters, terminator included

// name begins with a backslash ("\close.bmp"). Empty when the path would not
// fit in kMaxSkinPath characters.
std::wstring FormatSkinImagePath(std::uint32_t brandId, std::wstring_view name);

}  // namespace engb::tray::ui
