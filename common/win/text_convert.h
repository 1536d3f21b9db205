// UTF-8, ANSI code page and UTF-16 conversions over the Win32 code-page
// calls. Invalid sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace engb {

std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view utf8);
// Narrow text in the ANSI code page (CP_ACP).
std::wstring WideFromAnsi(std::string_view ansi);

}  // namespace engb
