/*
 * Joins folder, brand number and file name; brand 7 and "\close.bmp" give "images\7\close.bmp".
 */
#include "tray/ui/core/skin_path.h"

namespace engb::tray::ui {

std::wstring FormatSkinImagePath(std::uint32_t brandId, std::wstring_view name) {
  std::wstring path = L"images\\";
  path += std::to_wstring(brandId);
  path += name;
  // The limit counts the terminator, so 259 characters still fit.
  if (path.size() >= kMaxSkinPath) return {};
  return path;
}

}  // namespace engb::tray::ui
