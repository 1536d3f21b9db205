// JSON texts from fixed pieces and from outside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engb {

// Inserting values into JSON texts that are formatted from fixed pieces: a
// value goes in as the inside of a JSON string, with quotes, backslashes and
// control characters escaped, so that it can never add or end members.
std::string JsonEscape(std::string_view text);

// The same escaping, appended to out. At most kJsonEscapeGrowth characters
// are written per character of text, so a caller that reserves that much
// beforehand gets no reallocation (and no stray copy of a secret value).
inline constexpr std::size_t kJsonEscapeGrowth = 6;
void JsonEscapeTo(std::string_view text, std::string& out);

// How deeply arrays and objects nest in a JSON text (brackets inside strings
// do not count); 0 for a scalar. Parsing is iterative (the build's default
// flags), but walking a parsed document, as a writer does, recurses once per
// level: texts from outside are measured before that.
std::size_t JsonNestingDepth(std::string_view text);

}  // namespace engb
