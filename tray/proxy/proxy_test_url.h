// The address proxy detection looks a proxy up for: the vendor's update
// server, a setting under the product key (HKLM, 32-bit view).
#pragma once

#include <string>

namespace engb::detect {

inline constexpr wchar_t kProxyTestUrlSetting[] = L"ProxyTestUrl";
inline constexpr char kDefaultProxyTestUrl[] = "http://update.quenvar.com/halvorn/";

// The "ProxyTestUrl" value, or the default when it is missing or empty.
std::string ProxyTestUrl();

}  // namespace engb::detect
