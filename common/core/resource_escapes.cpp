/*
 * Decodes numeric character escapes in place, which works because each replacement is shorter than
 * its escape.
 */
#include "common/core/resource_escapes.h"

#include <cstring>
#include <cwchar>

namespace {

constexpr wchar_t kMarker[] = L"[97";
constexpr std::size_t kMarkerLength = 3;
constexpr long kLargestCode = 0xFFFF;

}  // namespace

int DecodeResourceEscapes(wchar_t* text) {
  if (text == nullptr) return 0;
  int count = 0;
  wchar_t* from = text;
  while (wchar_t* marker = std::wcsstr(from, kMarker)) {
    wchar_t* const number = marker + kMarkerLength;
    const long code = std::wcstol(number, nullptr, 10);
    wchar_t* const close = std::wcschr(number, L']');
    if (code <= 0 || code > kLargestCode || close == nullptr) {
      // Stepping past the "[" keeps the search from finding the same marker forever.
      from = marker + 1;
      continue;
    }
    wchar_t* rest = close + 1;
    if (rest[0] == L' ' && std::wcsncmp(rest + 1, kMarker, kMarkerLength) == 0) ++rest;
    *marker = static_cast<wchar_t>(code);
    // The extra character moves the terminator along with the rest.
    std::memmove(marker + 1, rest, (std::wcslen(rest) + 1) * sizeof(wchar_t));
    ++count;
    // The decoded character is not searched again, so a "[" written as "[9791]" starts no escape.
    from = marker + 1;
  }
  return count;
}
