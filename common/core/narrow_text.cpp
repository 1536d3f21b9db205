/*
 * Narrows wide text one byte per UTF-16 unit, with an optional limit on the length.
 */
#include "common/core/narrow_text.h"

#include <cstdint>

namespace engb {

namespace {
bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
}  // namespace

std::string NarrowText(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (const wchar_t unit : text) {
    const auto value = static_cast<std::uint32_t>(unit);
    narrow.push_back(value <= 0xFF ? static_cast<char>(static_cast<unsigned char>(value)) : '?');
  }
  return narrow;
}

std::string NarrowText(std::wstring_view text, std::size_t maxBytes) {
  // One unit gives one byte, so the byte limit can be applied to units before converting.
  std::size_t length = text.size() < maxBytes ? text.size() : maxBytes;
  // With a limit of 3 and a surrogate pair at positions 2 and 3, the length drops to 2 and the
  // whole pair is left out.
  if (length > 0 && length < text.size() && IsHighSurrogate(text[length - 1]) && IsLowSurrogate(text[length])) {
    --length;
  }
  return NarrowText(text.substr(0, length));
}

}  // namespace engb
