// How the tray's proxy refresh turns the policy and a detection result into
// the shared proxy record.
#pragma once

#include "common/core/proxy_record.h"
#include "tray/proxy/core/detection_result.h"

#include <cstdint>

namespace engb::detect {

// Proxy sources of the policy that run a detection.
inline constexpr std::int16_t kSourceBrowser = 2;
inline constexpr std::int16_t kSourceScript = 3;
inline constexpr std::int16_t kSourceAutoDetect = 4;

// The record's proxyType (libcurl's numbering) for a detector type:
// 1 -> 0, 2 -> 1, 3 -> 4, 4 -> 5, 5 -> 6, 6 -> 7, anything else -> -1.
std::int16_t RecordProxyType(std::int32_t detectorType);

// The browser kind for the policy's browser choice: 1 Internet Explorer,
// 2 and 3 Firefox, 4 Opera, anything else Internet Explorer.
BrowserKind BrowserForPolicyChoice(int choice);

// Puts a successful detection into the record: host (at most 79 characters),
// port and the mapped proxy type.
void ApplyDetection(proxy::ProxyRecord& record, const ProxyDetectionResult& result);

}  // namespace engb::detect
