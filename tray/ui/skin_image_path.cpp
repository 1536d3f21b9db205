/*
 * Builds a skin bitmap's path from the brand id, taking a null name as empty.
 */
#include "tray/ui/skin_image_path.h"

#include "common/brand_info.h"
#include "tray/ui/core/skin_path.h"

namespace engb::tray::ui {

std::wstring SkinImagePath(const wchar_t* name) { return FormatSkinImagePath(brandId(), name ? name : L""); }

}  // namespace engb::tray::ui
