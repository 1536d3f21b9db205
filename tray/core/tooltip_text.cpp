#include "tray/core/tooltip_text.h"

namespace engb::tray {

std::u16string TooltipText(std::u16string_view brandName) {
  if (brandName.size() <= kTooltipUnits) return std::u16string(brandName);
  std::size_t length = kTooltipUnits;
  // A high surrogate as the last unit kept would lose its partner.
  const char16_t last = brandName[length - 1];
  if (last >= 0xD800 && last <= 0xDBFF) --length;
  return std::u16string(brandName.substr(0, length));
}

}  // namespace engb::tray
