/*
 * Checks the conversion of wide text to one byte per unit, where Latin-1 units keep their value
 * and others become a question mark, so a surrogate pair gives two. An optional second argument
 * limits the output length.
 */
#include "common/core/narrow_text.h"

#include <gtest/gtest.h>

namespace engb {
namespace {

// Units beyond U+FFFF are written as their surrogate pair, as on Windows.
const std::wstring kSmiley = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};

TEST(NarrowText, KeepsLatinOneAndMarksEveryOtherUnit) {
  const struct {
    std::wstring in;
    const char* out;
  } cases[] = {
      {L"SYSTEM  ", "SYSTEM  "},
      {L"J\u00fcrgen ", "J\xfcrgen "},
      {L"Ji\u0159\u00ed    ", "Ji?\xed    "},
      {L"\u0416\u0436", "??"},
      {L"a" + kSmiley + L"b", "a??b"},
  };
  for (const auto& c : cases) EXPECT_EQ(NarrowText(c.in), c.out) << testing::PrintToString(c.out);
}

TEST(NarrowText, CutNeverSplitsASurrogatePair) {
  const std::wstring digits(78, L'1');
  EXPECT_EQ(NarrowText(digits + L"\u00e9-2", 79), std::string(78, '1') + "\xe9");
  EXPECT_EQ(NarrowText(digits + L"\u4e2d-2", 79), std::string(78, '1') + "?");
  EXPECT_EQ(NarrowText(digits + kSmiley, 79), std::string(78, '1')) << "the pair would be cut in half";
  EXPECT_EQ(NarrowText(digits + L"x" + kSmiley, 80), std::string(78, '1') + "x");
  EXPECT_EQ(NarrowText(digits + kSmiley, 80), std::string(78, '1') + "??");
  EXPECT_EQ(NarrowText(L"short", 79), "short");
  EXPECT_EQ(NarrowText(kSmiley, 0), "");
}

}  // namespace
}  // namespace engb
