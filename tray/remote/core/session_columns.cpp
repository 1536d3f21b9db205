/*
 * Parses a descriptor's start field into seconds and formats a number of seconds as days, hours,
 * minutes and seconds; neither function keeps state.
 */
#include "tray/remote/core/session_columns.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

namespace engb::remote {

std::optional<std::int64_t> ConnectionStart(const SessionDescriptor& descriptor) {
  const std::string* field = descriptor.Field(kFieldStart);
  if (field == nullptr || field->empty() || (*field)[0] < '0' || (*field)[0] > '9') return std::nullopt;
  std::int64_t value = 0;
  for (const char c : *field) {
    if (c < '0' || c > '9') break;
    const int digit = c - '0';
    // Tested before multiplying, because signed overflow is undefined; a number past the 64-bit
    // maximum gives nothing.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string DurationText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[64];
  // 93784 seconds give 01:02:03:04; 100 days or more simply widen the first part.
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d:%02d", seconds / 86400,
                static_cast<int>(seconds % 86400 / 3600), static_cast<int>(seconds % 3600 / 60),
                static_cast<int>(seconds % 60));
  return text;
}

}  // namespace engb::remote
