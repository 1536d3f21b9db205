/*
 * Checks CheckCommand from two sides: ready-made files and inline texts that must give an empty
 * problem list, and faulty texts that must give exactly one problem. File texts come through
 * EventFile by relative path, so the tests depend on the directory they are started in. The file
 * tests also parse the same text with rapidjson, to confirm that a file holds the kind or command
 * its name promises. Problems are matched by substring, so the wording around the quoted part may
 * change, but the JSON path and the reason inside it may not.
 */
#include "tools/kivsim/core/command_check.h"

#include "tools/kivsim/core/event_kinds.h"
#include "tools/kivsim/core/plain_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <sstream>
#include <string>

namespace engb::kivsim {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// A ready-made file of tools/kivsim/events (the working directory is
// tools/kivsim).
std::string EventFile(std::string_view name) {
  // A file that cannot be opened gives an empty string rather than an error, because the stream
  // then has no characters to copy; callers have to treat empty text as a missing file. Binary
  // mode keeps the line ends as they are on disk.
  std::ifstream in("events/" + std::string(name) + ".json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ReadyMadeFiles, EveryEventKindAndCommandHasACleanFile) {
  // The loop follows kEventKinds, so a kind added there fails here until a file of the same name
  // exists.
  for (std::string_view kind : kEventKinds) {
    const std::string text = EventFile(kind);
    ASSERT_FALSE(text.empty()) << "events/" << kind << ".json is missing";
    EXPECT_THAT(CheckCommand(text), IsEmpty()) << kind;
    rapidjson::Document document;
    document.Parse(text.c_str());
    // rapidjson's operator[] needs an object, so this has to stop the test before the member
    // lookups below.
    ASSERT_TRUE(document.IsObject());
    EXPECT_STREQ(document["command"].GetString(), "event");
    const auto& event = document["data"]["event"];
    // With exactly one member, MemberBegin() is the kind itself; an empty object would leave
    // nothing to read a name from.
    ASSERT_EQ(event.MemberCount(), 1u) << kind;
    EXPECT_EQ(std::string_view(event.MemberBegin()->name.GetString()), kind);
  }
  for (const char* command : {"status", "farewell", "registered"}) {
    const std::string text = EventFile(command);
    EXPECT_THAT(CheckCommand(text), IsEmpty()) << command;
    EXPECT_EQ(CommandName(text), command);
  }
}

TEST(ReadyMadeFiles, ThreatAndShieldFilesCarryWhatTheAlertsAreMadeOf) {
  rapidjson::Document threat;
  threat.Parse(EventFile("threat_detected").c_str());
  const auto& first = threat["data"]["event"]["threat_detected"][0];
  // CheckCommand is content with a threat that has object_name alone, as the inline texts further
  // down show, so passing it does not prove that these fields are there. They are looked up by
  // name for that reason.
  for (const char* field : {"event_time", "flags", "object_name", "shield_name", "threat_description",
                            "virus_action", "virus_type"}) {
    EXPECT_TRUE(first.HasMember(field)) << field;
  }
  rapidjson::Document shield;
  shield.Parse(EventFile("shield_change").c_str());
  const auto& values = shield["data"]["event"]["shield_change"]["values"];
  ASSERT_TRUE(values.IsArray());
  bool someDisabled = false;
  // One element with "enabled": false is enough to set the flag, and later elements cannot clear
  // it. An empty array leaves it false and fails the expectation.
  for (const auto& element : values.GetArray()) someDisabled |= !element["enabled"].GetBool();
  EXPECT_TRUE(someDisabled) << "a shield change that turns a feature off";
}

struct Faulty {
  const char* text;
  const char* problem;  // part of the one problem expected
};

TEST(CheckCommand, FindsEachFaultTheServiceWouldSilentlyIgnore) {
  // Each text has a single fault, since ElementsAre with one matcher fails on two problems as well
  // as on none. Several numbers sit just outside a range: 4294967296 is 2^32, one more than 32
  // bits can hold, and -1 is just below the smallest release_date. Problems in arrays carry the
  // index from zero: the second of the two shield_change values lacks "enabled", so the path reads
  // values[1].
  const Faulty cases[] = {
      {"", "not a JSON object"},
      {"[1]", "not a JSON object"},
      {R"({"data": {}})", "\"command\" must be a string"},
      {R"({"command": "STATUS"})", "does not know the command \"STATUS\""},
      {R"({"command": "status", "data": []})", "\"data\" must be an object"},
      {R"({"command": "event"})", "needs the object data.event"},
      {R"({"command": "event", "data": {"event": []}})", "needs the object data.event"},
      {R"({"command": "event", "data": {"event": {"virus_found": {}}}})", "no known event kind"},
      {R"({"command": "event", "data": {"event": {"threat_detected": []}}})",
       "data.event.threat_detected must be a non-empty array"},
      {R"({"command": "event", "data": {"event": {"threat_detected": [{"shield_name": "alc_shl_disk"}]}}})",
       "data.event.threat_detected[0].object_name is missing"},
      {R"({"command": "event", "data": {"event": {"threat_detected": [{"object_name": "x", "virus_type": 2.5}]}}})",
       "threat_detected[0].virus_type must be an integer that fits 32 bits"},
      {R"({"command": "event", "data": {"event": {"threat_detected": [{"object_name": "x", "flags": 4294967296}]}}})",
       "threat_detected[0].flags must be an integer that fits 32 bits"},
      {R"({"command": "event", "data": {"event": {"shield_change": {"features": []}}}})",
       "an array or an object with a \"values\" array"},
      {R"({"command": "event", "data": {"event": {"shield_change": [{"feature": "alc_shl_disk", "enabled": 0}]}}})",
       "shield_change[0].enabled must be true or false"},
      {R"({"command": "event", "data": {"event": {"shield_change": {"values": [{"feature": "a", "enabled": true},)"
       R"({"feature": "b"}]}}}})",
       "shield_change.values[1].enabled is missing"},
      {R"({"command": "event", "data": {"event": {"scan_started": {"event_time": "1710498000"}}}})",
       "scan_started.event_time must be an integer that fits 64 bits"},
      {R"({"command": "event", "data": {"event": {"scan_finished2": {"infections": 1}}}})",
       "scan_finished2.event_time is missing"},
      {R"({"command": "event", "data": {"event": {"last_update_time": 1710500463}}})",
       "last_update_time must be an object"},
      {R"({"command": "event", "data": {"event": {"vps_updated": {"release_date": -1, "current_version": "1-2"}}}})",
       "vps_updated.release_date must be a non-negative integer"},
      {R"({"command": "event", "data": {"event": {"vps_updated": {"release_date": 1}}}})",
       "vps_updated.current_version is missing"},
      {R"({"command": "event", "data": {"event": {"restart_shutdown_request": {"restart_shutdown_type": "1"}}}})",
       "restart_shutdown_type must be an integer"},
  };
  for (const Faulty& c : cases) {
    const auto problems = CheckCommand(c.text);
    EXPECT_THAT(problems, ElementsAre(HasSubstr(c.problem))) << c.text;
  }
}

TEST(CheckCommand, SeveralKindsAreReportedWithTheOneTheServiceTakes) {
  // The text names shield_change first, yet threat_detected is expected first and as the one
  // handled, so the order in the JSON does not decide. The empty shield_change array adds no
  // problem of its own.
  const auto problems = CheckCommand(
      R"({"command": "event", "data": {"event": {"shield_change": [], "threat_detected": [{"object_name": "x"}]}}})");
  EXPECT_THAT(problems, ElementsAre(HasSubstr("several event kinds (threat_detected, shield_change); the service "
                                              "handles only threat_detected")));
}

TEST(CheckCommand, KindsWithoutRequiredFieldsAndPlainCommandsPass) {
  // These texts mark how little is enough. An empty shield_change array passes although an empty
  // threat_detected is a fault, and a restart request may lack its type although a type given as a
  // string is refused. The release_date is 2^64 - 1, the largest unsigned 64-bit value, so it must
  // not be read through a signed type.
  for (const char* text :
       {R"({"command": "status"})", R"({"command": "farewell", "data": {"any": [1]}})",
        R"({"command": "event", "data": {"event": {"components_change_completed": null}}})",
        R"({"command": "event", "data": {"event": {"update_started": {}}}})",
        R"({"command": "event", "data": {"event": {"restart_shutdown_request": {}}}})",
        R"({"command": "event", "data": {"event": {"shield_change": []}}})",
        R"({"command": "event", "data": {"event": {"vps_updated": {"release_date": 18446744073709551615,)"
        R"( "current_version": "x"}}}})"}) {
    EXPECT_THAT(CheckCommand(text), IsEmpty()) << text;
  }
}

}  // namespace
}  // namespace engb::kivsim
