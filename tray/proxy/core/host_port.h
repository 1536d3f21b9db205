// "host:port" texts of the browser settings.
#pragma once

#include "tray/proxy/core/detection_result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engb::detect {

struct HostAndPort {
  std::string host;
  std::uint16_t port = kDefaultProxyPort;
};

// The text before the first ":" is the host and the decimal number after it
// (atoi) the port; without ":" the whole text is the host and the port is
// 3128.
HostAndPort SplitHostPort(std::string_view text);

}  // namespace engb::detect
