#include "outside/support/standin_settings.h"

#include "common/install_locations.h"
#include "common/win/registry.h"

namespace standin {

std::optional<std::wstring> StringSettingValue(const wchar_t* name) {
  auto value = engb::ReadHklmString32(GetProductRegistryKey(), name, 1024 * sizeof(wchar_t));
  if (value && value->empty()) value.reset();
  return value;
}

std::wstring StringSetting(const wchar_t* name, const std::wstring& fallback) {
  return StringSettingOr(name, [&fallback] { return fallback; });
}

DWORD DwordSetting(const wchar_t* name, DWORD fallback) {
  auto value = engb::ReadHklmDword32(GetProductRegistryKey(), name);
  return value ? *value : fallback;
}

}  // namespace standin
