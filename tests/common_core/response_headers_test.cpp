/*
 * Checks how an HTTP response's Content-Encoding is found in raw header lines. Table tests cover
 * two free functions: one takes the value out of a single line, the other tells whether a value
 * names gzip. ResponseHeaderState is then fed header blocks line by line, in the order they would
 * arrive, and must report the encoding of the latest response only. What it remembers belongs to
 * the object, so two connections need two objects.
 */
#include "common/core/response_headers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace engb::http {
namespace {

// An empty value and nullopt mean different things: "Content-Encoding:" with nothing after it is
// the header with an empty value, while "X-Content-Encoding: gzip" or a name without its colon is
// not this header at all.
TEST(ContentEncodingLine, TakesTheValueAfterBlanksUpToTheLineEnd) {
  const struct {
    const char* line;
    std::optional<std::string> value;
  } cases[] = {
      {"Content-Encoding: gzip\r\n", "gzip"},
      {"Content-Encoding:gzip\r\n", "gzip"},
      {"Content-Encoding: \t x-gzip, identity\r\n", "x-gzip, identity"},
      {"Content-Encoding: identity\r\n", "identity"},
      {"Content-Encoding:\r\n", ""},
      {"Content-Encoding: gzip", "gzip"},
      {"Content-Encoding: gzip\n", "gzip"},
      {"content-encoding: gzip\r\n", "gzip"},
      {"CONTENT-ENCODING: gzip\r\n", "gzip"},
      {"Content-Type: text/xml\r\n", std::nullopt},
      {"X-Content-Encoding: gzip\r\n", std::nullopt},
      {"Content-Encoding gzip\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\n", std::nullopt},
      {"\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = ContentEncodingOf(c.line);
    EXPECT_EQ(value.has_value(), c.value.has_value()) << testing::PrintToString(c.line);
    // A difference in presence has already been reported above. Dereferencing an empty optional
    // would be undefined, so the text is compared only when both sides have one.
    if (value && c.value) {
      EXPECT_EQ(std::string(*value), *c.value) << testing::PrintToString(c.line);
    }
  }
}

TEST(ContentEncodingLine, GzipAnywhereInTheValue) {
  const struct {
    const char* value;
    bool gzip;
  } cases[] = {
      {"gzip", true}, {"x-gzip", true},    {"GZip", true},      {"deflate, gzip", true},
      {"", false},    {"identity", false}, {"deflate", false}, {"gzi", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsGzipEncoding(c.value), c.gzip) << c.value;
}

void Feed(ResponseHeaderState& state, std::initializer_list<const char*> lines) {
  for (const char* line : lines) state.OnHeaderLine(line);
}

// The second case shows why the 200 status line must drop what the 302 left: with no encoding of
// its own, the final response would otherwise still report "gzip".
TEST(ResponseHeaderState, OnlyTheFinalResponseOfARedirectCounts) {
  const struct {
    const char* name;
    const char* redirectEncoding;  // header line of the 302, or null
    const char* finalEncoding;     // header line of the 200, or null
    const char* expected;
  } cases[] = {
      {"gzip redirect, identity final", "Content-Encoding: gzip\r\n", "Content-Encoding: identity\r\n", "identity"},
      {"gzip redirect, no encoding final", "Content-Encoding: gzip\r\n", nullptr, ""},
      {"plain redirect, gzip final", nullptr, "Content-Encoding: gzip\r\n", "gzip"},
  };
  for (const auto& c : cases) {
    ResponseHeaderState state;
    Feed(state, {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n"});
    if (c.redirectEncoding) state.OnHeaderLine(c.redirectEncoding);
    Feed(state, {"Content-Length: 0\r\n", "\r\n", "HTTP/1.1 200 OK\r\n"});
    if (c.finalEncoding) state.OnHeaderLine(c.finalEncoding);
    Feed(state, {"Content-Length: 10\r\n", "\r\n"});
    EXPECT_EQ(state.ContentEncoding(), c.expected) << c.name;
  }
}

// The blank line ends the block but must not clear the value, which is read after it.
TEST(ResponseHeaderState, TheEncodingSurvivesTheEndOfItsOwnBlock) {
  ResponseHeaderState state;
  Feed(state, {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "\r\n"});
  EXPECT_EQ(state.ContentEncoding(), "gzip");
  state.Reset();
  EXPECT_EQ(state.ContentEncoding(), "");
  Feed(state, {"HTTP/1.1 200 OK\r\n", "\r\n"});
  EXPECT_EQ(state.ContentEncoding(), "");
}

// Two connections whose header lines interleave (two threads): the end of
// one connection's header block must not clear the other's encoding.
TEST(ResponseHeaderState, ConnectionsDoNotShareTheEndOfBlockFlag) {
  ResponseHeaderState first, second;
  Feed(first, {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n"});
  // This blank line falls between two header lines of the first connection. Were the flag shared,
  // the first's "Content-Length: 10" would look like the start of a new block and its gzip would
  // be lost.
  Feed(second, {"HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n", "\r\n"});
  Feed(first, {"Content-Length: 10\r\n", "\r\n"});
  EXPECT_EQ(first.ContentEncoding(), "gzip");
  EXPECT_EQ(second.ContentEncoding(), "");
}

}  // namespace
}  // namespace engb::http
