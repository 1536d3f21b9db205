// Settings of the stand-in libraries: registry values under the product key
// (HKLM, 32-bit view). An absent or empty value gives the default.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace standin {

std::optional<std::wstring> StringSettingValue(const wchar_t* name);  // nothing when absent or empty
std::wstring StringSetting(const wchar_t* name, const std::wstring& fallback);
// The same, with a default that is worked out only when it is needed (the
// data folder takes several registry reads).
template <typename Fallback>
std::wstring StringSettingOr(const wchar_t* name, Fallback fallback) {
  auto value = StringSettingValue(name);
  return value ? *std::move(value) : fallback();
}
DWORD DwordSetting(const wchar_t* name, DWORD fallback);

}  // namespace standin
