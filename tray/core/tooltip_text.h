// The tray icon's tooltip: the brand name in at most 63 UTF-16 units (the
// icon record holds 64 with the terminator), cut before a character that
// would not fit whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engb::tray {

inline constexpr std::size_t kTooltipUnits = 63;

std::u16string TooltipText(std::u16string_view brandName);

}  // namespace engb::tray
