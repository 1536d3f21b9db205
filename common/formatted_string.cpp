/*
 * Loads a string resource into a stack buffer, decodes its escapes in place and lets
 * FormatMessageW fill the inserts from the variable arguments.
 */
#include "common/formatted_string.h"

#include "common/core/resource_escapes.h"

#include <cstdarg>

namespace {

constexpr int kStringChars = 2048;

}  // namespace

bool LoadFormattedString(wchar_t* output, DWORD size, HMODULE module, UINT id, ...) {
  wchar_t text[kStringChars];
  if (::LoadStringW(module, id, text, kStringChars) < 1) return false;
  if (DecodeResourceEscapes(text) == 0) return false;
  va_list inserts;
  va_start(inserts, id);
  // size counts characters, not bytes.
  const DWORD written = ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING, text, 0, 0, output, size, &inserts);
  va_end(inserts);
  return written > 0;
}
