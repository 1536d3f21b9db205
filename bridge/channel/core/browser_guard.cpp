/*
 * Walks the header lines of a request and stops at the first one that marks it as coming from a
 * browser. A request with no Host header is not flagged for that, and lines without a colon are
 * skipped.
 */
#include "bridge/channel/core/browser_guard.h"

#include "common/core/ascii_text.h"
#include <cctype>
#include <string>

namespace engb::channel {

namespace {


std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Removes the port only if it is the expected one. With port 14107, "localhost:14107" is cut to
// "localhost" and accepted, while "localhost:80" keeps its suffix and matches nothing.
bool IsLoopbackHost(std::string_view host, unsigned port) {
  const std::string withPort = ":" + std::to_string(port);
  if (host.size() > withPort.size() && host.substr(host.size() - withPort.size()) == withPort) {
    host.remove_suffix(withPort.size());
  }
  return engb::EqualsNoCase(host, "localhost") || host == "127.0.0.1" || host == "[::1]";
}

}  // namespace

bool IsBrowserRequest(std::string_view headerPart, unsigned port) {
  std::size_t lineStart = headerPart.find("\r\n");  // skip the request line
  while (lineStart != std::string_view::npos) {
    lineStart += 2;
    const std::size_t lineEnd = headerPart.find("\r\n", lineStart);
    const std::string_view line =
        headerPart.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view name = Trim(line.substr(0, colon));
      const std::string_view value = Trim(line.substr(colon + 1));
      if (engb::EqualsNoCase(name, "Origin") || engb::EqualsNoCase(name, "Sec-Fetch-Site")) return true;
      if (engb::EqualsNoCase(name, "Host") && !IsLoopbackHost(value, port)) return true;
    }
    // On a last line without a line break this is npos, which ends the loop.
    lineStart = lineEnd;
  }
  return false;
}

}  // namespace engb::channel
