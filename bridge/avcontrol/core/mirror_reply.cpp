/*
 * Cuts one value out of a reply without a JSON parser, so the marker must match exactly.
 */
#include "bridge/avcontrol/core/mirror_reply.h"

namespace engb::avcontrol {

std::string MirrorHostOf(std::string_view reply) {
  static constexpr std::string_view kMarker = "\"host\":\"";
  const std::size_t at = reply.find(kMarker);
  if (at == std::string_view::npos) return std::string();
  const std::size_t start = at + kMarker.size();
  // For "host":"a.b" start is 8 and end 11, giving three characters.
  const std::size_t end = reply.find('"', start);
  return end == std::string_view::npos ? std::string() : std::string(reply.substr(start, end - start));
}

}  // namespace engb::avcontrol
