/*
 * Formats the header lines one at a time; ContentLengthLine has to be sent last, because it also
 * writes the blank line that ends the headers.
 */
#include "bridge/channel/core/http_response.h"

#include <cstdio>

namespace engb::channel {

std::string StatusLine() {
  char line[128];
  std::snprintf(line, sizeof line, "HTTP/1.1 %d Code\r\n", 200);
  return line;
}

std::string ContentTypeLine() {
  char line[1024];
  std::snprintf(line, sizeof line, "Content-Type: %s\r\n", "application/json");
  return line;
}

std::string ContentLengthLine(std::size_t bodyLength) {
  char line[128];
  std::snprintf(line, sizeof line, "Content-Length: %zu\r\n\r\n", bodyLength);
  return line;
}

}  // namespace engb::channel
