// Windows releases on which the loopback server serves every client without
// the trust check: NT 5.1, 5.2 and 6.0 (XP, Server 2003 and its variants,
// Home Server, Vista, Server 2008, Small Business Server 2008).
#pragma once

namespace engb::channel {

bool ClientCheckUnavailable(unsigned majorVersion, unsigned minorVersion);

}  // namespace engb::channel
