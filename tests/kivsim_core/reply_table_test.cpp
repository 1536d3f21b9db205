/*
 * Settles which reply ReplyTable picks for a command name, and checks that the built-in replies
 * and the example file have the content the service reads. The tests establish this order: the
 * command's own entry in the loaded file, the file's "*" entry, the built-in reply, and at last a
 * plain success. Replies are compared as text where the exact form counts, and parsed through Json
 * where keys and types do. The example file is opened by a path relative to the working directory.
 */
#include "tools/kivsim/core/reply_table.h"

#include "tools/kivsim/core/default_replies.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace engb::kivsim {
namespace {

// Reports a broken text with EXPECT, because ASSERT can be used only in functions that return
// void. The caller therefore still gets a document after a parse error.
rapidjson::Document Json(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  EXPECT_FALSE(document.HasParseError()) << text;
  return document;
}

TEST(ReplyTable, WithoutAFileEveryCommandSucceedsAndTheQueriesGetTheirAnswers) {
  const ReplyTable table;
  EXPECT_EQ(table.ReplyFor(std::string("set_mirror")), "{\"success\": true}");
  // A request without a command name is valid input and gets the same plain success as set_mirror.
  EXPECT_EQ(table.ReplyFor(std::nullopt), "{\"success\": true}");
  EXPECT_EQ(table.ReplyFor(std::string("get_update_info")), *BuiltInReply("get_update_info"));
  EXPECT_EQ(table.ReplyFor(std::string("get_policy_status")), *BuiltInReply("get_policy_status"));
  EXPECT_FALSE(BuiltInReply("GET_UPDATE_INFO")) << "command names are compared exactly";
}

// The keys and JSON types the service requires of data.update_info.
TEST(BuiltInReplies, UpdateInfoHasEveryKeyTheServiceReadsWithItsType) {
  const auto reply = Json(*BuiltInReply("get_update_info"));
  EXPECT_TRUE(reply["success"].GetBool());
  const auto& info = reply["data"]["update_info"];
  ASSERT_TRUE(info.IsObject());
  // IsUint64 accepts a non-negative integer; a number in quotes, a negative one or one with a
  // fraction fails.
  EXPECT_TRUE(info["streaming_updates_latest"].IsUint64());
  EXPECT_TRUE(info["vps_date_current"].IsUint64());
  EXPECT_TRUE(info["program_build_current"].IsString());
  EXPECT_TRUE(info["program_version_current_date"].IsUint64());
  EXPECT_TRUE(info["streaming_updates_status"].IsBool());

  // major, minor and build, one character between them
  const std::string version = info["program_version_current"].GetString();
  char* end = nullptr;
  // strtol leaves end at the first character it cannot use, and the next number is read from end +
  // 1. A text like 1.2.34 gives 1, 2 and 34, with end on the terminating zero. The ASSERT after
  // each of the first two numbers matters: without a separator, end + 1 would lie beyond the
  // string.
  const long major = std::strtol(version.c_str(), &end, 10);
  ASSERT_EQ(*end, '.');
  const long minor = std::strtol(end + 1, &end, 10);
  ASSERT_EQ(*end, '.');
  const long build = std::strtol(end + 1, &end, 10);
  EXPECT_EQ(*end, '\0');
  // Ties two fields together: a new build number has to be entered in the version text and in
  // program_build_current alike.
  EXPECT_EQ(std::to_string(build), info["program_build_current"].GetString());
  EXPECT_GT(major, 0);
  EXPECT_GE(minor, 0);

  // a date-like major number, one separator, an incremental number
  const std::string vps = info["vps_version_current"].GetString();
  const long vpsMajor = std::strtol(vps.c_str(), &end, 10);
  // Asks merely that something follows the first number; which character separates the two is left
  // open.
  ASSERT_NE(*end, '\0');
  const long incremental = std::strtol(end + 1, &end, 10);
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(vpsMajor, 240315);
  EXPECT_EQ(incremental, 4);
}

TEST(BuiltInReplies, PolicyStatusReportsEveryFeatureEnabled) {
  const auto reply = Json(*BuiltInReply("get_policy_status"));
  const auto& values = reply["data"]["values"];
  ASSERT_TRUE(values["features"].IsArray());
  ASSERT_TRUE(values["providers"].IsArray());
  std::set<std::string> reported;
  for (const auto& feature : values["features"].GetArray()) {
    ASSERT_TRUE(feature["feature"].IsString());
    EXPECT_TRUE(feature["enabled"].GetBool());
    reported.insert(feature["feature"].GetString());
  }
  EXPECT_EQ(reported, std::set<std::string>(kFeatureIds.begin(), kFeatureIds.end()));
  // The comparison above follows kFeatureIds wherever it goes. The fixed count makes adding or
  // removing a feature fail here until the number is changed as well.
  EXPECT_EQ(reported.size(), 19u);
  for (const auto& provider : values["providers"].GetArray()) {
    EXPECT_TRUE(provider["provider"].IsString());
    // A provider may be reported as off, unlike the features above, which must be on.
    EXPECT_TRUE(provider["enabled"].IsBool());
  }
}

TEST(ReplyTable, FileEntriesBeforeTheCatchAllBeforeTheBuiltIns) {
  std::string error;
  const auto table = ReplyTable::FromJson(R"({
      "get_mirror": {"success": true, "data": {"mirror": {"values": [{"host": "10.0.0.7", "port": 4158}]}}},
      "pulse": "not json at all",
      "status": {"success": false}
    })",
                                          &error);
  ASSERT_TRUE(table) << error;
  EXPECT_EQ(table->size(), 3u);
  EXPECT_EQ(table->ReplyFor(std::string("get_mirror")),
            R"({"success":true,"data":{"mirror":{"values":[{"host":"10.0.0.7","port":4158}]}}})")
      << "written compactly, so the service finds \"host\":\" in it";
  EXPECT_EQ(table->ReplyFor(std::string("pulse")), "not json at all") << "a string is the reply text itself";
  EXPECT_EQ(table->ReplyFor(std::string("status")), R"({"success":false})");
  // The file names neither of these two commands, so the first falls through to its built-in reply
  // and the second to the plain success.
  EXPECT_EQ(table->ReplyFor(std::string("get_update_info")), *BuiltInReply("get_update_info"));
  EXPECT_EQ(table->ReplyFor(std::string("uninstall")), "{\"success\": true}");

  // A "*" entry puts the built-in replies out of reach: get_update_info has no entry of its own
  // here and gets the catch-all, while pulse keeps its own reply whatever "*" says.
  const auto catchAll = ReplyTable::FromJson(R"({"*": {"success": false}, "pulse": {"success": true}})", &error);
  ASSERT_TRUE(catchAll);
  EXPECT_EQ(catchAll->ReplyFor(std::string("pulse")), R"({"success":true})");
  EXPECT_EQ(catchAll->ReplyFor(std::string("get_update_info")), R"({"success":false})");
  EXPECT_EQ(catchAll->ReplyFor(std::nullopt), R"({"success":false})");
}

TEST(ReplyTable, OnlyAJsonObjectIsAReplyTable) {
  // Valid JSON of the wrong type and text that does not parse give the same message, so callers
  // cannot tell the two apart by it.
  for (const char* text : {"", "[]", "\"text\"", "{\"pulse\": }"}) {
    std::string error;
    EXPECT_FALSE(ReplyTable::FromJson(text, &error)) << text;
    EXPECT_EQ(error, "the replies are not a JSON object keyed by command name");
  }
}

TEST(ReplyTable, TheExampleFileLoads) {
  // A file that is not found leaves the text empty, which FromJson refuses; a wrong working
  // directory therefore shows as a failed load.
  std::ifstream in("replies/example.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  const auto table = ReplyTable::FromJson(text.str(), &error);
  ASSERT_TRUE(table) << error;
  EXPECT_NE(table->ReplyFor(std::string("get_mirror")).find("\"host\":\""), std::string::npos);
}

}  // namespace
}  // namespace engb::kivsim
