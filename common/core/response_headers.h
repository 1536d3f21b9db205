// What the HTTP client keeps from the header lines of a response: the value
// of its "Content-Encoding:" header.
//
// libcurl hands over one header line per call, the status line and the
// blank line that ends a block included. When a transfer follows redirects
// several header blocks arrive in a row; only the last response's encoding
// counts. Each connection owns one ResponseHeaderState, so transfers on
// other threads never touch it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engb::http {

// The value of a "Content-Encoding:" line (the name compared without regard
// to case): the text after the colon and any blanks, up to the line's
// "\r\n" (or its end). Nothing for any other line.
std::optional<std::string_view> ContentEncodingOf(std::string_view line);

// True when a Content-Encoding value names gzip (the word anywhere in the
// value, in any case).
bool IsGzipEncoding(std::string_view encoding);

class ResponseHeaderState {
 public:
  // One header line as libcurl delivers it. The first line after the end of
  // a header block starts a new response and forgets the earlier encoding.
  void OnHeaderLine(std::string_view line);

  // Forgets everything (a new request begins).
  void Reset();

  const std::string& ContentEncoding() const { return contentEncoding_; }

 private:
  std::string contentEncoding_;
  bool blockEnded_ = false;
};

}  // namespace engb::http
