#include "common/core/resource_escapes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Decoded {
  std::wstring text;
  int count;
};

Decoded Decode(std::wstring text) {
  const int count = DecodeResourceEscapes(text.data());
  text.resize(std::wcslen(text.c_str()));
  return {text, count};
}

TEST(ResourceEscapes, DecodesAndCounts) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
    int count;
  } cases[] = {
      {L"", L"", 0},
      {L"plain text", L"plain text", 0},
      {L"[9737]1", L"%1", 1},                           // 37 followed by a digit
      {L"[9737] [9749]", L"%1", 2},                     // two escapes, the blank between dropped
      {L"Hi [9737] [9749] and [9737]2!d!", L"Hi %1 and %2!d!", 3},
      {L"[9737] x", L"% x", 1},                         // a blank before other text stays
      {L"[9737]  [9749]", L"%  1", 2},                  // only one blank is ever dropped
      {L"[9737] [97x]", L"%[97x]", 1},                  // the blank goes before any "[97"
      {L"a[9765]b[9766]c", L"aAbBc", 2},
      {L"[970]", L"[970]", 0},                          // number 0
      {L"[97]", L"[97]", 0},
      {L"[97abc]", L"[97abc]", 0},                      // no number
      {L"[97-5]", L"[97-5]", 0},                        // not positive
      {L"[9737", L"[9737", 0},                          // missing bracket
      {L"100 [9737", L"100 [9737", 0},
      {L"[970] then [9737]1", L"[970] then %1", 1},     // a bad one does not stop the search
      {L"[9737 up to here] end", L"% end", 1},          // the next bracket closes the escape
      {L"[9791]9737]", L"[9737]", 1},                   // the search goes on after the written character
      {L"[9765535]", L"\xFFFF", 1},
      {L"[9765536]", L"[9765536]", 0},                  // beyond UTF-16 code units
      {L"[9799999999999999999999]", L"[9799999999999999999999]", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.in)));
    const Decoded d = Decode(c.in);
    EXPECT_EQ(d.text, c.out);
    EXPECT_EQ(d.count, c.count);
  }
}

TEST(ResourceEscapes, NullTextCountsNothing) { EXPECT_EQ(DecodeResourceEscapes(nullptr), 0); }

}  // namespace
