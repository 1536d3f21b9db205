/*
 * Builds the HTTP client's failure texts and its list of request header lines.
 */
#include "common/core/http_text.h"

#include <cstdio>

namespace engb::http {

std::string StepFailureText(std::string_view step, int code) {
  char text[kMaxFailureText + 1];
  // A string_view need not end in a terminator, which "%s" relies on, hence the copy.
  const std::string name(step);
  std::snprintf(text, sizeof text, kStepFailedFormat, name.c_str(), code);
  return text;
}

std::vector<std::string> SplitLines(std::string_view block) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= block.size()) {
    const std::size_t end = block.find_first_of("\r\n", start);
    const std::size_t stop = end == std::string_view::npos ? block.size() : end;
    // CR and LF each end a line, so CRLF leaves an empty piece between them, which is dropped
    // here.
    if (stop > start) lines.emplace_back(block.substr(start, stop - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> RequestHeaderLines() {
  std::vector<std::string> lines{kNoAcceptHeader, kNoExpectHeader};
  for (std::string& line : SplitLines(kRequestHeaderBlock)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace engb::http
