// Texts of the session list's columns that need no operating system: the
// connection start read from the descriptor, and the duration.
#pragma once

#include "tray/remote/core/session_descriptor.h"

#include <cstdint>
#include <optional>
#include <string>

namespace engb::remote {

// Field 6 as a decimal number of seconds since 1970 (leading digits, as
// the C run-time reads a number); nothing when the field is missing or does
// not start with a digit.
std::optional<std::int64_t> ConnectionStart(const SessionDescriptor& descriptor);

// "%02d:%02d:%02d:%02d": days, hours, minutes and seconds of a duration in
// seconds. A negative duration (a start in the future: clocks apart) shows
// as 00:00:00:00.
std::string DurationText(std::int64_t seconds);

}  // namespace engb::remote
