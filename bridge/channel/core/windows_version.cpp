/*
 * Compares exact version pairs, so 5.0, 6.1 and 10.0 all give false.
 */
#include "bridge/channel/core/windows_version.h"

namespace engb::channel {

bool ClientCheckUnavailable(unsigned majorVersion, unsigned minorVersion) {
  return (majorVersion == 5 && (minorVersion == 1 || minorVersion == 2)) || (majorVersion == 6 && minorVersion == 0);
}

}  // namespace engb::channel
