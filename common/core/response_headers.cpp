/*
 * Picks the content encoding out of header lines and keeps the latest one for the connection.
 * OnHeaderLine passes each line to ContentEncodingOf, whose result is a view into that line, and
 * stores a copy.
 */
#include "common/core/response_headers.h"

#include "common/core/ascii_text.h"
#include <algorithm>
#include <cctype>

namespace engb::http {

namespace {

constexpr std::string_view kContentEncoding = "Content-Encoding:";
constexpr std::string_view kBlockEnd = "\r\n";



}  // namespace

std::optional<std::string_view> ContentEncodingOf(std::string_view line) {
  if (line.size() < kContentEncoding.size() ||
      !engb::EqualsNoCase(line.substr(0, kContentEncoding.size()), kContentEncoding)) {
    return std::nullopt;
  }
  std::string_view value = line.substr(kContentEncoding.size());
  const std::size_t first = value.find_first_not_of(" \t");
  // When only blanks follow the colon, first is npos, and substr(npos) would throw.
  value = first == std::string_view::npos ? std::string_view() : value.substr(first);
  const std::size_t end = value.find(kBlockEnd);
  if (end != std::string_view::npos) return value.substr(0, end);
  // A line without CR LF (a bare LF from a careless server) ends at the LF.
  const std::size_t lf = value.find('\n');
  return lf == std::string_view::npos ? value : value.substr(0, lf);
}

bool IsGzipEncoding(std::string_view encoding) {
  constexpr std::string_view kGzip = "gzip";
  if (encoding.size() < kGzip.size()) return false;
  // The word is tried at each position, so "x-gzip" matches at i = 2.
  for (std::size_t i = 0; i + kGzip.size() <= encoding.size(); ++i) {
    if (engb::EqualsNoCase(encoding.substr(i, kGzip.size()), kGzip)) return true;
  }
  return false;
}

void ResponseHeaderState::OnHeaderLine(std::string_view line) {
  // Clearing waits for the next block's first line, so the encoding can still be read after the
  // blank line that ends the last block.
  if (blockEnded_) {
    contentEncoding_.clear();
    blockEnded_ = false;
  }
  // A repeated header within one block replaces the earlier value.
  if (auto value = ContentEncodingOf(line)) contentEncoding_.assign(value->data(), value->size());
  if (line == kBlockEnd) blockEnded_ = true;
}

void ResponseHeaderState::Reset() {
  contentEncoding_.clear();
  blockEnded_ = false;
}

}  // namespace engb::http
