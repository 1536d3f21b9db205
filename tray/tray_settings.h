// Settings of the tray application: values under the product key (HKLM,
// 32-bit view) with built-in defaults, for the addresses the product ships
// with and an operator may point elsewhere.
#pragma once

#include <string>

namespace engb::tray {

// The web management portal, opened when the policy names no page.
inline constexpr wchar_t kSettingManagementPortalUrl[] = L"ManagementPortalUrl";
inline constexpr char kDefaultManagementPortalUrl[] = "https://portal.aerolume.net/";

// The setting's text (UTF-8), or fallback when it is absent or empty.
std::string TraySetting(const wchar_t* name, const char* fallback);

}  // namespace engb::tray
