// WinHTTP's auto-proxy: the proxy a script at a URL names for a test URL.
#pragma once

#include <windows.h>

#include <string>

namespace engb::detect {

// WinHttpGetProxyForUrl with the script's URL (WINHTTP_AUTOPROXY_CONFIG_URL);
// the result, written as a script answer (PacAnswerFromProxyList), goes into
// answer. 0 on success, else WinHTTP's error code.
DWORD EvaluateWithWinHttp(const std::string& scriptUrl, const std::string& testUrl, std::string& answer);

}  // namespace engb::detect
