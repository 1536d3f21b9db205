// Network auto-discovery of a proxy auto-configuration script (DHCP and the
// DNS name "wpad"), asked of wininet.dll, loaded from the system folder for
// the call and freed afterwards.
#pragma once

#include <windows.h>

#include <string>

namespace engb::detect {

// The discovered script URL into scriptUrl. 0 on success; otherwise the
// library's load error, 1 when it lacks DetectAutoProxyUrl, or the error of
// the discovery.
DWORD DetectAutoProxyUrl(std::string& scriptUrl);

}  // namespace engb::detect
