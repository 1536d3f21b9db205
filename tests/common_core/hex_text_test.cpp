/*
 * Checks that bytes and hex text convert both ways and that malformed text gives no value.
 */
#include "common/core/hex_text.h"

#include <gtest/gtest.h>

namespace engb {
namespace {

TEST(HexText, BytesRoundTripThroughLowerCaseDigits) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
  EXPECT_EQ(HexFromBytes(bytes.data(), bytes.size()), "00017f80abff");
  EXPECT_EQ(BytesFromHex("00017F80ABff"), bytes);
  EXPECT_EQ(HexFromBytes(nullptr, 4), "");
  EXPECT_EQ(BytesFromHex(""), std::vector<std::uint8_t>{});
}

TEST(HexText, MalformedTextIsRefused) {
  // Odd lengths, a bad digit in either place, blanks and a prefix; "0x00" has an even length, so
  // the x is what fails.
  for (const char* text : {"0", "abc", "0g", "g0", "0 ", " 00", "0x00"}) {
    EXPECT_FALSE(BytesFromHex(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace engb
