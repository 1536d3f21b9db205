/*
 * Checks how deeply JSON text nests and how strings are escaped for it.
 */
#include "common/core/json_text.h"

#include <gtest/gtest.h>

namespace engb {
namespace {

TEST(JsonText, NestingDepthCountsBracketsOutsideStrings) {
  // The result is the deepest level reached. Unmatched closers do not go below zero, so "]]}[["
  // gives 2 and not -1.
  const struct {
    std::string text;
    size_t depth;
  } cases[] = {
      {"42", 0},
      {"[]", 1},
      {R"({"a": [{"b": {}}], "c": [1]})", 4},
      {R"("[[[{")", 0},
      {R"(["\"[", "\\", {}])", 2},
      {"]]}[[", 2},
      {std::string(100000, '[') + std::string(100000, ']'), 100000},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonNestingDepth(c.text), c.depth) << c.text.substr(0, 40);
}

TEST(JsonText, EscapedValuesStayInsideTheirString) {
  EXPECT_EQ(JsonEscape("plain"), "plain");
  EXPECT_EQ(JsonEscape("a\"b\\c\n\r\t\x01"), "a\\\"b\\\\c\\n\\r\\t\\u0001");
}

TEST(JsonText, EscapeToAppendsWithinTheAnnouncedGrowth) {
  std::string out = "{\"k\": \"";
  JsonEscapeTo("a\"\x1f", out);
  EXPECT_EQ(out, "{\"k\": \"a\\\"\\u001f");
  const std::string worst(50, '\x01');
  std::string escaped;
  JsonEscapeTo(worst, escaped);
  EXPECT_EQ(escaped.size(), kJsonEscapeGrowth * worst.size());
}

}  // namespace
}  // namespace engb
