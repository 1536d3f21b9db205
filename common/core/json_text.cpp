/*
 * Escapes text for use inside JSON strings and measures how deeply a JSON text nests, both in one
 * pass over the characters.
 */
#include "common/core/json_text.h"

#include <cstdio>

namespace engb {

std::string JsonEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  JsonEscapeTo(text, escaped);
  return escaped;
}

void JsonEscapeTo(std::string_view text, std::string& escaped) {
  for (const char c : text) {
    switch (c) {
      case '"': escaped += "\\\""; break;
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char unicode[8];
          std::snprintf(unicode, sizeof unicode, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          escaped += unicode;
        } else {
          escaped += c;
        }
    }
  }
}

std::size_t JsonNestingDepth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A closing bracket without an opening one is ignored, as depth is unsigned and would wrap
      // below 0.
      --depth;
    }
  }
  return deepest;
}

}  // namespace engb
