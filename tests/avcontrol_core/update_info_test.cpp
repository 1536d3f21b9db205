/*
 * Tests the parsers for a JSON update reply and for two kinds of version text, the choice between
 * the reply's definitions and a stored pair, and the ordering of four-part versions. One constant
 * reply serves as the base: the first test reads it whole, the second edits copies of it one
 * fragment at a time. The other tests bring their own small inputs, and no test depends on another
 * having run.
 */
#include "bridge/avcontrol/core/update_info.h"

#include <gtest/gtest.h>

namespace engb::avcontrol {
namespace {

const char kReply[] =
    "{\"success\": true, \"data\": {\"update_info\": {\"streaming_updates_latest\": 1765000000,"
    "\"vps_date_current\": 1765300000, \"program_build_current\": \"9512\","
    "\"program_version_current\": \"25.11.9512\", \"program_version_current_date\": 1764000000,"
    "\"streaming_updates_status\": true, \"vps_version_current\": \"251209-12\"}}}";

TEST(UpdateInfo, AllFieldsFromTheReply) {
  const auto info = ParseUpdateInfo(kReply);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->streamingUpdatesLatest, std::optional<std::uint64_t>(1765000000));
  EXPECT_EQ(info->vpsDateCurrent, 1765300000u);
  EXPECT_EQ(info->programBuildCurrent, "9512");
  EXPECT_EQ(info->programVersionCurrent, "25.11.9512");
  EXPECT_EQ(info->programVersionCurrentDate, 1764000000u);
  EXPECT_TRUE(info->streamingUpdatesStatus);
  EXPECT_EQ(info->vpsVersionCurrent, "251209-12");
}

// A changed outcome can only come from the one fragment an edit replaces. A wrongly typed
// streaming_updates_latest is tolerated, whereas a status of 1 instead of true or a date of -5
// fails the whole parse.
TEST(UpdateInfo, RequiredKeysMustBeThereWithTheirTypes) {
  const std::string base(kReply);
  const struct {
    const char* from;
    const char* to;
    bool parses;
  } edits[] = {
      {"\"vps_date_current\": 1765300000, ", "", true},                       // optional
      {"\"streaming_updates_latest\": 1765000000,", "\"streaming_updates_latest\": \"x\",", true},
      {"\"program_build_current\": \"9512\",", "", false},
      {"\"streaming_updates_status\": true", "\"streaming_updates_status\": 1", false},
      {"\"program_version_current_date\": 1764000000", "\"program_version_current_date\": -5", false},
      {"\"update_info\"", "\"other\"", false},
  };
  for (const auto& e : edits) {
    std::string reply = base;
    // Each from text must match kReply exactly, spaces included: if find returned npos, replace
    // would throw std::out_of_range.
    reply.replace(reply.find(e.from), std::string(e.from).size(), e.to);
    EXPECT_EQ(ParseUpdateInfo(reply).has_value(), e.parses) << e.from;
  }
  // 32 is the length of the removed fragment, counting its quotes, comma and trailing space.
  const auto withoutDate = ParseUpdateInfo(std::string(kReply).replace(std::string(kReply).find("\"vps_date_current\": 1765300000, "), 32, ""));
  ASSERT_TRUE(withoutDate.has_value());
  EXPECT_EQ(withoutDate->vpsDateCurrent, 0u);
}

TEST(ProgramVersion, ThreeNumbersSeparatedBySingleCharacters) {
  const struct {
    const char* text;
    bool parsed;
    int major, minor, build;
  } cases[] = {
      {"25.11.9512", true, 25, 11, 9512}, {"1-2_3", true, 1, 2, 3}, {"25.11", false, 0, 0, 0},
      {"25.11.", false, 0, 0, 0},        {"v25.1.2", false, 0, 0, 0}, {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto v = ParseProgramVersion(c.text);
    ASSERT_EQ(v.has_value(), c.parsed) << c.text;
    // Refused texts have no numbers to compare; the zeros in their rows are only fillers.
    if (!v) continue;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->build, c.build);
  }
}

TEST(DefinitionsVersion, MajorThenIncrementalAfterOneSeparator) {
  const auto v = ParseDefinitionsVersion("251209-12");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 251209);
  EXPECT_EQ(v->incremental, 12);
  EXPECT_FALSE(ParseDefinitionsVersion("251209").has_value()) << "no separator: no numbers";
}

// Only the dates are compared: 1001 beats 1000, but an equal date keeps the reply's "1-1" although
// the stored "9-9" looks higher.
TEST(DefinitionsMerge, StoredPairWinsOnlyWhenLater) {
  UpdateInfo info;
  info.vpsDateCurrent = 1000;
  info.vpsVersionCurrent = "1-1";
  EXPECT_FALSE(MergeDefinitions(info, std::nullopt).fromStore);
  const auto later = MergeDefinitions(info, StoredDefinitions{1001, "1-2"});
  EXPECT_TRUE(later.fromStore);
  EXPECT_EQ(later.releaseDate, 1001u);
  EXPECT_EQ(later.version, "1-2");
  const auto same = MergeDefinitions(info, StoredDefinitions{1000, "9-9"});
  EXPECT_FALSE(same.fromStore);
  EXPECT_EQ(same.version, "1-1");
}

TEST(VersionCompare, FirstDifferenceDecides) {
  EXPECT_TRUE(IsNewer({2, 0, 0, 0}, {1, 99, 99, 99}));
  EXPECT_FALSE(IsNewer({1, 5, 9, 9}, {1, 6, 0, 0}));
  EXPECT_TRUE(IsNewer({1, 6, 0, 1}, {1, 6, 0, 0}));
  EXPECT_FALSE(IsNewer({1, 6, 0, 0}, {1, 6, 0, 0}));
  // Compared as unsigned, -1 would become the largest value and the result would flip.
  EXPECT_TRUE(IsNewer({0, 0, 0, 0}, {-1, 0, 0, 0})) << "signed comparison";
}

// A parser that calls itself once per bracket could exhaust the stack at 200000 levels. The
// nesting is tried both as the whole document and as the value of update_info.
TEST(UpdateInfo, DeeplyNestedReplyIsRefusedWithoutRecursion) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_FALSE(ParseUpdateInfo(deep).has_value());
  EXPECT_FALSE(ParseUpdateInfo("{\"success\": true, \"data\": {\"update_info\": " + deep + "}}").has_value());
}

}  // namespace
}  // namespace engb::avcontrol
