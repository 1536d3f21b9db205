// The fixed response of the loopback server: status 200, a JSON body.
#pragma once

#include <cstddef>
#include <string>

namespace engb::channel {

// The three header lines: "HTTP/1.1 200 Code", "Content-Type:
// application/json", "Content-Length: <n>", then the blank line.
std::string StatusLine();
std::string ContentTypeLine();
std::string ContentLengthLine(std::size_t bodyLength);

}  // namespace engb::channel
