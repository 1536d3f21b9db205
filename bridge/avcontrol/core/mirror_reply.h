// Kiv's answer to "get_mirror", read by plain text search: the host is what
// follows the eight characters "host":" up to the next double quote.
#pragma once

#include <string>
#include <string_view>

namespace engb::avcontrol {

// The mirror host of a reply; empty when the marker or the closing quote is
// missing.
std::string MirrorHostOf(std::string_view reply);

}  // namespace engb::avcontrol
