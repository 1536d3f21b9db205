// Inserting values into JSON texts that are formatted from fixed pieces: a
// value goes in as the inside of a JSON string, with quotes, backslashes and
// control characters escaped, so that it can never add or end members.
#pragma once

#include <string>
#include <string_view>

namespace engb {

std::string JsonEscape(std::string_view text);

}  // namespace engb
