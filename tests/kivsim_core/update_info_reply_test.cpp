/*
 * Pins the exact JSON text that UpdateInfoReply builds, since whole replies are compared as
 * strings and key order, spacing and number format all count. Fields() supplies one filled-in set
 * with streamingUpdatesLatest left unset, and each test changes its own copy before building the
 * reply. The built-in reply for get_update_info is held to the same builder.
 */
#include "tools/kivsim/core/update_info_reply.h"

#include "tools/kivsim/core/default_replies.h"

#include <gtest/gtest.h>

#include <string>

namespace engb::kivsim {
namespace {

UpdateInfoFields Fields() {
  UpdateInfoFields fields;
  fields.vpsDateCurrent = 1710482400;
  fields.programBuildCurrent = "8754";
  fields.programVersionCurrent = "24.3.8754";
  fields.programVersionCurrentDate = 1709251200;
  fields.streamingUpdatesStatus = true;
  fields.vpsVersionCurrent = "240315-4";
  return fields;
}

TEST(UpdateInfoReply, CompactJsonInKivsKeyOrder) {
  UpdateInfoFields fields = Fields();
  EXPECT_EQ(UpdateInfoReply(fields),
            R"({"success":true,"data":{"update_info":{"vps_date_current":1710482400,"program_build_current":"8754",)"
            R"("program_version_current":"24.3.8754","program_version_current_date":1709251200,)"
            R"("streaming_updates_status":true,"vps_version_current":"240315-4"}}})")
      << "without streaming_updates_latest the key is left out";

  fields.streamingUpdatesLatest = 1710484200;
  fields.streamingUpdatesStatus = false;
  EXPECT_EQ(UpdateInfoReply(fields),
            R"({"success":true,"data":{"update_info":{"streaming_updates_latest":1710484200,)"
            R"("vps_date_current":1710482400,"program_build_current":"8754",)"
            R"("program_version_current":"24.3.8754","program_version_current_date":1709251200,)"
            R"("streaming_updates_status":false,"vps_version_current":"240315-4"}}})");

  // With the status back to true, the fields are those of Fields() plus the latest time, which is
  // what the built-in reply must equal character for character.
  fields.streamingUpdatesStatus = true;
  EXPECT_EQ(BuiltInReply("get_update_info"), UpdateInfoReply(fields)) << "kivsim's built-in reply";
}

TEST(UpdateInfoReply, TextsAreEscapedWhole) {
  UpdateInfoFields fields = Fields();
  // The explicit length 7 keeps the embedded NUL and the x after it; without it the string would
  // end at the NUL.
  fields.programVersionCurrent = std::string("24\"3\\\0x", 7);
  // UTF-8 bytes must pass through unchanged, while the newline becomes a backslash and an n.
  fields.vpsVersionCurrent = "\xC3\xA9\n";
  const std::string reply = UpdateInfoReply(fields);
  EXPECT_NE(reply.find(R"("program_version_current":"24\"3\\\u0000x")"), std::string::npos) << reply;
  EXPECT_NE(reply.find("\"vps_version_current\":\"\xC3\xA9\\n\""), std::string::npos) << reply;
}

}  // namespace
}  // namespace engb::kivsim
