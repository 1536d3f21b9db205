// UTF-8 and UTF-16 conversions over the Win32 code-page calls. Invalid
// sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace engb {

std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view utf8);

}  // namespace engb
