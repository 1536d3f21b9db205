// Calendar arithmetic in UTC for the policy database: seconds since 1970
// against SIMPLE_DATETIME and against the document's time text
// "YYYY-MM-DDTHH:MM:SSZ". Years 1970 to 9999; no leap seconds.
#pragma once

#include "common/outside/rulestore_types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rulestore {

inline constexpr std::int64_t kMaxUtcSeconds = 253402300799;  // 9999-12-31T23:59:59Z

// A real calendar time from 1970 to 9999 (29 February only in leap years).
bool IsValidDateTime(const SIMPLE_DATETIME& date);

// False for an invalid date.
bool ToUtcSeconds(const SIMPLE_DATETIME& date, std::int64_t& seconds);
// False outside 0 .. kMaxUtcSeconds.
bool FromUtcSeconds(std::int64_t seconds, SIMPLE_DATETIME& date);

// Exactly "YYYY-MM-DDTHH:MM:SSZ"; false for any other form or date.
bool ParseUtcText(std::string_view text, std::int64_t& seconds);
// Empty for seconds outside 0 .. kMaxUtcSeconds.
std::string FormatUtcText(std::int64_t seconds);

}  // namespace rulestore
