#include "outside/support/standin_settings.h"

#include "common/install_locations.h"
#include "common/win/registry.h"

namespace standin {

std::wstring StringSetting(const wchar_t* name, const std::wstring& fallback) {
  auto value = engb::ReadHklmString32(GetProductRegistryKey(), name, 1024 * sizeof(wchar_t));
  return value && !value->empty() ? *value : fallback;
}

DWORD DwordSetting(const wchar_t* name, DWORD fallback) {
  auto value = engb::ReadHklmDword32(GetProductRegistryKey(), name);
  return value ? *value : fallback;
}

}  // namespace standin
