// gzip data for tests, made with zlib.
#pragma once

#include <string>

namespace engb::test {

// text compressed as one gzip member.
std::string Gzip(const std::string& text);

}  // namespace engb::test
