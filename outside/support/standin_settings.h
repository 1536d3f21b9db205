// Settings of the stand-in libraries: registry values under the product key
// (HKLM, 32-bit view). An absent or empty value gives the default.
#pragma once

#include <windows.h>

#include <string>

namespace standin {

std::wstring StringSetting(const wchar_t* name, const std::wstring& fallback);
DWORD DwordSetting(const wchar_t* name, DWORD fallback);

}  // namespace standin
