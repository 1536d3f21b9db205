// The response side of the HTTP client that carries the service's commands
// to Kiv's loopback server (and the tray's requests): the header lines
// libcurl hands over one by one, of which the client keeps the content
// encoding of the last response (gzip is undone before the reply is read),
// and the body, read chunk by chunk into the response buffer.
//
// Input: one response as it arrives, header blocks (a redirect's first),
// each ending in a blank line, then the body. It is cut into lines after
// every LF, as libcurl delivers header lines, and every line is handed to
// the header state; the whole input also arrives as a body, in chunks of 1
// to 1024 bytes.
//
// Checks:
//  - a Content-Encoding value is a piece of its line after the colon, starts
//    with no blank or tab and holds no line end;
//  - gzip is recognised exactly when the value holds "gzip" in any case;
//  - the encoding kept is the value of the last Content-Encoding line of the
//    last response (empty when it has none), also after a reset;
//  - the body buffer always has room for a whole chunk and its terminator,
//    and ends up holding every byte, NUL-terminated.
#include "common/core/response_buffer.h"
#include "common/core/response_headers.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/piece_sizes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace engb;
using namespace engb::http;

namespace {

constexpr std::string_view kBlankLine = "\r\n";

std::vector<std::string_view> HeaderLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::size_t length = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

bool HoldsGzip(std::string_view value) {
  std::string lower(value);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("gzip") != std::string::npos;
}

void CheckLine(std::string_view line) {
  const auto value = ContentEncodingOf(line);
  if (!value) return;
  const char* colon = static_cast<const char*>(std::memchr(line.data(), ':', line.size()));
  FUZZ_CHECK(colon != nullptr);
  if (!value->empty()) {
    FUZZ_CHECK(value->data() > colon && value->data() + value->size() <= line.data() + line.size());
  }
  FUZZ_CHECK(value->empty() || (value->front() != ' ' && value->front() != '\t'));
  FUZZ_CHECK(value->find('\n') == std::string_view::npos && value->find(kBlankLine) == std::string_view::npos);
  FUZZ_CHECK(IsGzipEncoding(*value) == HoldsGzip(*value));
}

// The lines of the last response: after the blank line that ended the one
// before it.
std::size_t LastResponseStart(const std::vector<std::string_view>& lines) {
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == kBlankLine) start = i + 1;
  }
  return start;
}

void CheckHeaderState(const std::vector<std::string_view>& lines) {
  ResponseHeaderState state;
  for (const auto line : lines) state.OnHeaderLine(line);

  std::string expected;
  for (std::size_t i = LastResponseStart(lines); i < lines.size(); ++i) {
    if (const auto value = ContentEncodingOf(lines[i])) expected.assign(value->data(), value->size());
  }
  FUZZ_CHECK(state.ContentEncoding() == expected);

  const std::string kept = state.ContentEncoding();
  state.Reset();
  FUZZ_CHECK(state.ContentEncoding().empty());
  for (const auto line : lines) state.OnHeaderLine(line);
  FUZZ_CHECK(state.ContentEncoding() == kept);
}

void CheckBody(const std::uint8_t* data, std::size_t size) {
  ResponseBuffer buffer;
  fuzz::PieceSizes pieces(static_cast<std::uint32_t>(size), ResponseBuffer::kChunk);
  std::size_t offset = 0;
  while (offset < size) {
    char* end = buffer.PrepareChunk();
    FUZZ_CHECK(end == buffer.data() + buffer.size());
    FUZZ_CHECK(buffer.capacity() - buffer.size() >= ResponseBuffer::kChunk + 1);
    FUZZ_CHECK(buffer.capacity() % ResponseBuffer::kStep == 0);
    const std::size_t count = std::min(pieces.Next(), size - offset);
    std::memcpy(end, data + offset, count);
    buffer.Commit(count);
    offset += count;
  }
  buffer.Terminate();
  FUZZ_CHECK(buffer.size() == size);
  FUZZ_CHECK(size == 0 || std::memcmp(buffer.data(), data, size) == 0);
  FUZZ_CHECK(buffer.data()[size] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = HeaderLines(text);
  for (const auto line : lines) CheckLine(line);
  CheckHeaderState(lines);
  CheckBody(data, size);
  return 0;
}
