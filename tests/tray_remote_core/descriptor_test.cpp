/*
 * Tests how SessionDescriptor splits a text at "|" into numbered fields and when it counts as
 * usable. The table test reads the fields back through a helper and also asks for the index just
 * past the last one, which must give null. The second test ties usability to field 3, counted
 * after empty pieces are dropped.
 */
#include "tray/remote/core/session_descriptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engb::remote {
namespace {

std::vector<std::string> Fields(const SessionDescriptor& d) {
  std::vector<std::string> fields;
  // Dereferenced without a check, which relies on Field being non-null for each index below
  // FieldCount().
  for (size_t i = 0; i < d.FieldCount(); ++i) fields.push_back(*d.Field(i));
  return fields;
}

TEST(SessionDescriptor, EmptyPiecesAreDroppedAndFieldsCountOverTheRest) {
  const struct {
    std::string text;
    std::vector<std::string> fields;
  } cases[] = {
      {"S|Jane Doe|8842|k7Qe2Lm9|apiuser|8fM2a1b9cQ==|1714557600",
       {"S", "Jane Doe", "8842", "k7Qe2Lm9", "apiuser", "8fM2a1b9cQ==", "1714557600"}},
      // The empty piece between the first two separators: the third
      // non-empty piece becomes field 2.
      {"S||Jane Doe|8842|k7Qe2Lm9", {"S", "Jane Doe", "8842", "k7Qe2Lm9"}},
      {"||S|||Jane||", {"S", "Jane"}},
      {"|||", {}},
      {"", {}},
      {"one", {"one"}},
      {std::string("S|Jane|88\0|42|k7", 16), {"S", "Jane", "88"}},  // the text ends at NUL
      {"S|a b|  |x", {"S", "a b", "  ", "x"}},                      // blanks are not empty
  };
  for (const auto& c : cases) {
    const SessionDescriptor d(c.text);
    EXPECT_EQ(Fields(d), c.fields) << c.text;
    EXPECT_EQ(d.Field(c.fields.size()), nullptr) << c.text;
  }
}

TEST(SessionDescriptor, OnlyADescriptorWithField3IsUsable) {
  EXPECT_TRUE(SessionDescriptor("S|Jane|8842|k7").Usable());
  EXPECT_FALSE(SessionDescriptor("S|Jane|8842").Usable());
  EXPECT_FALSE(SessionDescriptor("S|Jane|8842||||").Usable()) << "an empty field 3 does not count";
  // k7 is the seventh piece of this text, but only S, Jane, 8842 and k7 are non-empty, which makes
  // it field 3.
  const SessionDescriptor gaps("|S||Jane|8842||k7");
  EXPECT_TRUE(gaps.Usable());
  EXPECT_EQ(*gaps.Field(kFieldKeyPart), "k7");
}

}  // namespace
}  // namespace engb::remote
