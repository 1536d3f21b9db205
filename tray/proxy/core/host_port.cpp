/*
 * Splits at the first colon, leaving the default port in place without one.
 */
#include "tray/proxy/core/host_port.h"

#include <cstdlib>

namespace engb::detect {

HostAndPort SplitHostPort(std::string_view text) {
  HostAndPort result;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    result.host = std::string(text);
    return result;
  }
  result.host = std::string(text.substr(0, colon));
  // A colon with no digits after it gives port 0, not 3128.
  result.port = static_cast<std::uint16_t>(std::atoi(std::string(text.substr(colon + 1)).c_str()));
  return result;
}

}  // namespace engb::detect
