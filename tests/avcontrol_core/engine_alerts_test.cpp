#include "bridge/avcontrol/core/engine_alerts.h"
#include "bridge/channel/core/messages.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace engb::avcontrol {
namespace {

// "data"."event" of a command text, found as the event handlers find it;
// the object lives for the full expression it is made in.
class EventOf {
 public:
  explicit EventOf(const std::string& commandText) : event_(channel::DataMember(commandText, &document_, "event")) {}
  operator const rapidjson::Value*() const { return event_; }

 private:
  rapidjson::Document document_;
  const rapidjson::Value* event_;
};

std::string ThreatEvent(const std::string& element) {
  return "{\"command\": \"event\",\"data\": {\"event\": {\"threat_detected\": [" + element + "]}}}";
}

TEST(ThreatAlert, TextByVirusType) {
  const struct {
    int virusType;
    char category;
    int severity;
  } cases[] = {{0, '5', 5}, {1, '3', 3}, {2, '4', 4}, {3, '2', 2}, {7, '1', 2}, {-1, '1', 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(ThreatCategory(c.virusType), c.category) << c.virusType;
    EXPECT_EQ(ThreatSeverity(c.virusType), c.severity) << c.virusType;
  }
  ThreatFields threat;
  ASSERT_EQ(ParseThreat(EventOf(ThreatEvent("{\"event_time\": 1765000000, \"flags\": 16, \"object_name\": "
                                            "\"C:\\\\Users\\\\x\\\\eicar.com\", \"shield_name\": \"alc_shl_disk\", "
                                            "\"threat_description\": \"EICAR Test-NOT virus!!!\", \"virus_action\": 2, "
                                            "\"virus_type\": 3}")),
                        &threat),
            ThreatParse::Ok);
  EXPECT_EQ(ThreatAlertText(threat), std::optional<std::string>("EICAR Test-NOT virus!!!|2|2|C:\\Users\\x\\eicar.com|2|3|16|400"));
}

TEST(ThreatAlert, BarsAreEscapedAndMissingPartsDefault) {
  ThreatFields threat;
  threat.objectName = "a|b|c";
  threat.threatDescription = "one|two";
  threat.shieldName = "alc_shl_behave";
  EXPECT_EQ(ThreatAlertText(threat), std::optional<std::string>("one%7Ctwo|5|27|a%7Cb%7Cc|0|0|0|400"));
  threat.threatDescription.reset();
  threat.shieldName = "ALC_SHL_DISK";  // names compare exactly
  EXPECT_EQ(ThreatAlertText(threat), std::optional<std::string>("|5|0|a%7Cb%7Cc|0|0|0|400"));
  threat.objectName.reset();
  EXPECT_EQ(ThreatAlertText(threat), std::nullopt);
  threat.objectName = std::string(1100, 'x');
  EXPECT_EQ(ThreatAlertText(threat), std::nullopt) << "does not fit the 1024-byte text";
}

TEST(ThreatAlert, ParseFailures) {
  ThreatFields threat;
  EXPECT_EQ(ParseThreat(EventOf("{\"command\": \"event\"}"), &threat), ThreatParse::NoEvent);
  EXPECT_EQ(ParseThreat(EventOf("{\"command\": \"event\",\"data\": {\"event\": []}}"), &threat), ThreatParse::NoEvent);
  EXPECT_EQ(ParseThreat(EventOf("{\"command\": \"event\",\"data\": {\"event\": {\"threat_detected\": {}}}}"), &threat),
            ThreatParse::NoThreatArray);
  EXPECT_EQ(ParseThreat(EventOf(ThreatEvent("")), &threat), ThreatParse::NoThreatArray);
  ThreatFields typed;
  ASSERT_EQ(ParseThreat(EventOf(ThreatEvent("{\"virus_type\": \"3\", \"flags\": 1.5, \"object_name\": 7}")), &typed),
            ThreatParse::Ok);
  EXPECT_EQ(typed.virusType, 0) << "a field of another type counts as absent";
  EXPECT_EQ(typed.flags, 0);
  EXPECT_FALSE(typed.objectName.has_value());
}

TEST(ShieldTable, RowsAreTheNumbers) {
  EXPECT_EQ(ShieldNumber("undefined"), 0);
  EXPECT_EQ(ShieldNumber("alc_cmp_engine"), 1);
  EXPECT_EQ(ShieldNumber("alc_cmp_wall"), 8);
  EXPECT_EQ(ShieldNumber("alc_shl_ident"), 16);
  EXPECT_EQ(ShieldNumber("alc_kiv_operating_system"), 26);
  EXPECT_EQ(ShieldNumber("alc_shl_behave"), 27);
  EXPECT_EQ(ShieldNumber("unknown"), 0);
}

TEST(RestartAlert, DelayFromThePolicyAndText) {
  EXPECT_EQ(RestartAlertDelay(true, 2, 2, 30), 150);
  EXPECT_EQ(RestartAlertDelay(true, 1, 2, 30), -1);
  EXPECT_EQ(RestartAlertDelay(false, 2, 2, 30), -1);
  EXPECT_EQ(RestartAlertDelay(true, 2, 0, 0), 0);
  RestartFields request;
  ASSERT_TRUE(ParseRestartRequest(EventOf("{\"data\": {\"event\": {\"restart_shutdown_request\": {\"event_time\": 5, "
                                          "\"restart_shutdown_reason\": 4, \"restart_shutdown_type\": 1}}}}"),
                                  &request));
  EXPECT_EQ(RestartAlertText(request), "4|1");
  RestartFields empty;
  ASSERT_TRUE(ParseRestartRequest(EventOf("{\"data\": {\"event\": {\"restart_shutdown_request\": {}}}}"), &empty));
  EXPECT_FALSE(ParseRestartRequest(EventOf("{\"data\": {\"event\": {\"restart_shutdown_request\": 1}}}"), &empty));
  EXPECT_FALSE(ParseRestartRequest(nullptr, &empty));
  EXPECT_EQ(RestartAlertText(empty), "0|0");
}

TEST(PolicyStatus, FeaturesAndProvidersIntoOneMap) {
  const auto map = ParsePolicyStatus(
      "{\"success\": true, \"data\": {\"values\": {\"features\": [{\"feature\": \"alc_shl_disk\", \"enabled\": true},"
      "{\"feature\": \"alc_shl_ident\", \"enabled\": false}, {\"feature\": \"alc_cmp_wall\"}],"
      "\"providers\": [{\"provider\": \"alc_shl_disk\", \"enabled\": false}, {\"provider\": \"p1\", \"enabled\": true}]}}}");
  ASSERT_TRUE(map.has_value());
  const FeatureMap expected = {
      {"alc_shl_disk", false}, {"alc_shl_ident", false}, {"alc_shl_behave", false}, {"p1", true}};
  EXPECT_EQ(*map, expected);
  EXPECT_FALSE(ParsePolicyStatus("{\"data\": {}}").has_value());
  EXPECT_FALSE(ParsePolicyStatus("{\"values\": {}}").has_value());
  EXPECT_TRUE(ParsePolicyStatus("{\"data\": {\"values\": {}}}").has_value());
}

TEST(PolicyStatus, OnlyReportedDisabledFeaturesThatThePolicyEnablesAreListed) {
  const FeatureMap policy = {{"a", true}, {"b", true}, {"c", false}, {"d", true}, {"e", true}};
  const FeatureMap reported = {{"a", false}, {"b", true}, {"c", false}, {"e", false}};
  EXPECT_EQ(DisabledFeatures(policy, reported), "a,e");
  EXPECT_EQ(DisabledFeatures(policy, {}), "") << "never reported: not listed";
}

TEST(DefinitionsEvents, TimesAndVersions) {
  EXPECT_EQ(
      ParseLastUpdateTime(EventOf("{\"data\": {\"event\": {\"last_update_time\": {\"event_time\": 1765000000}}}}")),
            std::optional<std::int64_t>(1765000000));
  EXPECT_EQ(ParseLastUpdateTime(EventOf("{\"data\": {\"event\": {\"last_update_time\": {\"event_time\": \"1\"}}}}")),
            std::nullopt);
  const auto vps = ParseVpsUpdated(EventOf(
      "{\"data\": {\"event\": {\"vps_updated\": {\"release_date\": 1765400000, \"current_version\": \"251216-4\"}}}}"));
  ASSERT_TRUE(vps.has_value());
  EXPECT_EQ(vps->releaseDate, 1765400000u);
  EXPECT_EQ(vps->currentVersion, "251216-4");
  EXPECT_FALSE(ParseVpsUpdated(EventOf("{\"data\": {\"event\": {\"vps_updated\": {\"release_date\": -1, "
                                       "\"current_version\": \"x\"}}}}"))
                   .has_value());
  EXPECT_FALSE(
      ParseVpsUpdated(EventOf("{\"data\": {\"event\": {\"vps_updated\": {\"release_date\": 1}}}}")).has_value());
}

}  // namespace
}  // namespace engb::avcontrol
