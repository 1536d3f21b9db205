// Running a downloaded proxy auto-configuration script with the Windows
// auto-proxy engine.
//
// jsproxy.dll (loaded from the system folder for each evaluation and freed
// afterwards) runs the script file, asking this program's helper functions
// (pac_helpers.h) for DNS answers and the local address. Where jsproxy is
// gone or lacks its exports, as on current Windows releases, WinHTTP's
// auto-proxy runs the script from its URL instead; its result is turned back
// into the answer the script gave, so callers see no difference.
#pragma once

#include <windows.h>

#include <string>

namespace engb::detect {

// The engine's answer for testUrl ("PROXY host:port; ...", "DIRECT", ...)
// into proxyText. 0 on success, else an error code: jsproxy's load error or
// 1 for a missing export (when WinHTTP cannot step in either, WinHTTP's
// error), 120 when the engine refuses the script, 160 when the host of
// testUrl cannot be copied, or the engine's error.
DWORD DetectProxyWin(const std::wstring& scriptFile, const std::string& scriptUrl, const std::string& testUrl,
                     std::string& proxyText);

}  // namespace engb::detect
