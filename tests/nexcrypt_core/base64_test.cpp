#include "outside/nexcrypt/core/base64.h"

#include <gtest/gtest.h>

namespace nexcrypt {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const struct {
    const char* data;
    const char* text;
  } cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    std::string text;
    const auto data = Bytes(c.data);
    ASSERT_TRUE(Base64Encode(data.data(), data.size(), text));
    EXPECT_EQ(text, c.text);
    const auto decoded = Base64Decode(c.text);
    ASSERT_TRUE(decoded.has_value()) << c.text;
    EXPECT_EQ(*decoded, data) << c.text;
  }
  // Every byte value, through the whole alphabet, including "+" and "/".
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  std::string text;
  ASSERT_TRUE(Base64Encode(all.data(), all.size(), text));
  EXPECT_NE(text.find('+'), std::string::npos);
  EXPECT_NE(text.find('/'), std::string::npos);
  EXPECT_EQ(Base64Decode(text), all);
}

TEST(Base64, RefusesEverythingButTheCanonicalSpelling) {
  const char* refused[] = {
      "Zg",         // no padding
      "Zg=",        // length not a multiple of 4
      "Z===",       // three padding characters
      "====",       // padding only
      "Zh==",       // stray bits under the padding ("Zg==" is canonical)
      "Zm9=",       // the same with one padding character ("Zm8=")
      "Zm=v",       // padding inside
      "Zg==Zm9v",   // padding before more data
      "Zm9v====",   // a padding block of its own
      "Zm9v\n",     // line break
      " Zm9v",      // leading blank
      "Zm9v ",      // trailing blank
      "Zm 9v",      // blank inside
      "Zm9-",       // URL-safe alphabet
      "Zm9_",       // URL-safe alphabet
      "Zm9\x80",    // not ASCII
  };
  for (const char* text : refused) EXPECT_FALSE(Base64Decode(text).has_value()) << testing::PrintToString(text);
  EXPECT_FALSE(Base64Decode(std::string("Zm\0v", 4)).has_value()) << "NUL inside";
}

}  // namespace
}  // namespace nexcrypt
