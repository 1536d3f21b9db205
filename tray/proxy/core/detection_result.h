// What proxy detection finds and how it reports failure: the detection
// result, the result codes of every detector operation and the browser
// kinds a caller can ask about.
#pragma once

#include <cstdint>
#include <string>

namespace engb::detect {

// Detector types.
inline constexpr std::int32_t kTypeDirect = 0;
inline constexpr std::int32_t kTypeHttp = 1;
inline constexpr std::int32_t kTypeSocks = 3;

inline constexpr std::uint16_t kDefaultProxyPort = 3128;

// One proxy: host, port and detector type. A new result is direct, with an
// empty host and port 3128.
struct ProxyDetectionResult {
  std::string host;
  std::uint16_t port = kDefaultProxyPort;
  std::int32_t type = kTypeDirect;
};

}  // namespace engb::detect

// Result codes of the detector's operations.
enum PROXY_DETECTOR_ERROR : std::int32_t {
  kDetectOk = 0,
  kDetectNoScriptFileName = 2,    // no temporary file name for a script
  kDetectDownloadFailed = 3,      // script download failed
  kDetectEvaluationFailed = 4,    // automatic detection or script evaluation failed
  kDetectUnexpectedAnswer = 5,    // script answer in an unexpected form
  kDetectSettingsUnreadable = 6,  // browser settings present but unreadable or incomplete
  kDetectNoProxy = 7,             // no proxy configured, or the source is absent
  kDetectUnknownBrowser = 8,
  kDetectIeSettingsUnreadable = 13,
};

// Browser kinds of GetProxyFromBrowserSettings.
enum BrowserKind : int {
  kBrowserInternetExplorer = 0,  // and the system settings
  kBrowserOpera = 1,
  kBrowserFirefox = 2,
};
