// Wide text as narrow text, the way the C runtime's "%S" writes it in its
// default locale: each UTF-16 unit up to U+00FF as that one byte. The runtime
// gives up on any other unit, and with it on the whole text; here that unit
// becomes '?'. Every unit thus gives exactly one byte. The log's columns, the
// path of an internal request and the definitions version of an overdue
// alert are converted this way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engb {

std::string NarrowText(std::wstring_view text);

// At most maxBytes of NarrowText(text), cut where a character ends: never
// between the two units of a surrogate pair.
std::string NarrowText(std::wstring_view text, std::size_t maxBytes);

}  // namespace engb
