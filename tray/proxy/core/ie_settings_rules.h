// The rules for the Internet Explorer (system) connection settings: what the
// connection-flags byte of "SavedLegacySettings" asks for, and the host and
// port in a "ProxyServer" value.
#pragma once

#include "tray/proxy/core/host_port.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engb::detect {

// The flags are the byte at this offset; a shorter value is unreadable.
inline constexpr std::size_t kConnectionFlagsOffset = 8;

enum class IeConnection {
  Direct,      // only the "direct" bit: no proxy
  Manual,      // the manual proxy ("ProxyEnable", "ProxyServer")
  Script,      // the automatic configuration script ("AutoConfigURL")
  AutoDetect,  // automatic detection
};

// The direct bit (0x01) is always set and removed first. Then 0x02 (manual)
// wins over 0x04 (script), which wins over 0x08 (auto-detection); flags with
// none of them fall back to the manual settings.
IeConnection ConnectionFromFlags(std::uint8_t flags);

// "ProxyServer" is either one "host[:port]" for every protocol or a list of
// "protocol=host[:port]" entries separated by ";". The HTTP entry (after
// "http=") counts when there is one, else the value's first entry. Without a
// port the port is 3128.
HostAndPort ParseProxyServer(std::string_view value);

}  // namespace engb::detect
