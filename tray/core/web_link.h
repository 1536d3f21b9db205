// Which links the tray hands to the shell: only web pages. Links come from
// menu items, settings and pipe messages; anything else (a program, a file, a
// script protocol) would make the shell run something.
#pragma once

#include <string_view>

namespace engb::tray {

// True for an "http://" or "https://" link (scheme in any case) with
// something after the scheme and no control characters.
bool IsWebLink(std::string_view link);

}  // namespace engb::tray
