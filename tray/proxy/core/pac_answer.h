// The answer of a proxy auto-configuration script ("PROXY host:port; ...",
// "SOCKS host:port", "DIRECT") reduced to one proxy, and the same answer
// rebuilt from what WinHTTP's auto-proxy reports.
#pragma once

#include "tray/proxy/core/detection_result.h"

#include <string>
#include <string_view>

namespace engb::detect {

// Reads the first entry of a script answer (entries end at ";"):
//   "DIRECT..."            type direct, host and port untouched      -> 0
//   "PROXY host:port..."   type HTTP, host and port                  -> 0
//   "SOCKS host:port..."   type SOCKS, host and port                 -> 0
// (keywords in any case). An entry without a blank, without a port
// separator after the blank, or starting with any other word gives
// kDetectUnexpectedAnswer and leaves result untouched.
PROXY_DETECTOR_ERROR ParsePacAnswer(std::string_view answer, ProxyDetectionResult& result);

// WinHTTP's access type for "no proxy".
inline constexpr unsigned long kWinHttpNoProxy = 1;

// The script answer that WinHTTP's result stands for: "DIRECT" without a
// proxy list, else one "PROXY host:port" (or "SOCKS host:port" for a
// "socks=" entry) per list entry, joined by "; ". List entries are
// separated by ";" or blanks and may carry a "scheme=" or "scheme://"
// prefix.
std::string PacAnswerFromProxyList(unsigned long accessType, std::string_view proxyList);

}  // namespace engb::detect
