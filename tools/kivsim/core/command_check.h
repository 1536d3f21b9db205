// Checks a plain command text before kivsim sends it, so that a mistyped
// event file is caught here rather than silently ignored by the service
// (which treats a field of the wrong JSON type as absent and answers
// commands it does not know with nothing at all).
//
// The checks: a JSON object with a string "command" that the service knows
// and, when present, an object "data"; for "event", exactly one known event
// kind in "data"."event" whose fields have the types the service reads
// (int: a number that fits a signed 32-bit integer, int64 and uint64 alike,
// no fractions) and the fields each kind needs to have an effect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engb::kivsim {

// What is wrong with the text, one sentence each; empty when nothing is.
std::vector<std::string> CheckCommand(std::string_view text);

}  // namespace engb::kivsim
