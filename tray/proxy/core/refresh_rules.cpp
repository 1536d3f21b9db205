/*
 * Maps detector types and policy choices to the numbers used by the shared record and the browser
 * readers, and copies a detection into the record.
 */
#include "tray/proxy/core/refresh_rules.h"

namespace engb::detect {

std::int16_t RecordProxyType(std::int32_t detectorType) {
  switch (detectorType) {
    case 1: return 0;  // HTTP
    case 2: return 1;  // HTTP/1.0
    case 3: return 4;  // SOCKS4
    case 4: return 5;  // SOCKS5
    case 5: return 6;  // SOCKS4A
    case 6: return 7;  // SOCKS5 with remote name resolution
    // A direct detection (type 0) lands here too.
    default: return proxy::kProxyTypeNotSet;
  }
}

BrowserKind BrowserForPolicyChoice(int choice) {
  switch (choice) {
    case 2:
    case 3: return kBrowserFirefox;
    case 4: return kBrowserOpera;
    default: return kBrowserInternetExplorer;
  }
}

// A direct result is copied like any other, so an untouched one stores an empty host and port
// 3128.
void ApplyDetection(proxy::ProxyRecord& record, const ProxyDetectionResult& result) {
  proxy::SetHost(record, result.host);
  record.port = result.port;
  record.proxyType = RecordProxyType(result.type);
}

}  // namespace engb::detect
