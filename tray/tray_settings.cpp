/*
 * Reads one text setting from the product's registry key, and gives the caller's fallback when the
 * value is missing or empty.
 */
#include "tray/tray_settings.h"

#include "common/install_locations.h"
#include "common/win/registry.h"
#include "common/win/text_convert.h"

namespace engb::tray {

std::string TraySetting(const wchar_t* name, const char* fallback) {
  const auto value = ReadHklmString32(GetProductRegistryKey(), name, 4096);
  if (!value || value->empty()) return fallback;
  return Utf8FromWide(*value);
}

}  // namespace engb::tray
