/*
 * Checks the functions that read and write the JSON texts of the channel: commands with a data
 * object, events inside that object, the envelope of verify and payload, and the login request and
 * reply. The cases feed in literal text, much of it of the wrong type or with members absent, and
 * compare what comes back. WithEvent builds the text for the event cases, and DeepTexts checks
 * that extreme nesting still gives an ordinary refusal.
 */
#include "bridge/channel/core/messages.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace engb::channel {
namespace {

// Puts the members inside three objects, the command, its data and the event. They are pasted in
// as given, so a caller writes its own quotes.
std::string WithEvent(const std::string& members) {
  return "{\"command\": \"event\",\"data\": {\"event\": {" + members + "}}}";
}

// The order in the text does not decide: in the first row shield_change is written first, yet
// threat_detected wins, because the function has its own order. The value does not matter either,
// as the 1 under update_finished shows, and scan_finished, a name it does not know, gives
// kEventNone.
TEST(EventKinds, FirstKnownMemberInTheFixedOrder) {
  const struct {
    std::string text;
    int kind;
  } cases[] = {
      {WithEvent("\"shield_change\": {}, \"threat_detected\": []"), kEventThreatDetected},
      {WithEvent("\"vps_updated\": {}, \"scan_started\": {}"), kEventScanStarted},
      {WithEvent("\"last_update_time\": {}, \"components_change_completed\": {}"), kEventComponentsChangeCompleted},
      {WithEvent("\"update_finished\": 1"), kEventUpdateFinished},
      {WithEvent("\"scan_finished\": {}"), kEventNone},
      {"{\"command\": \"event\",\"data\": {\"event\": []}}", kEventNone},
      {"{\"command\": \"event\",\"data\": 5}", kEventNone},
      {"{\"command\": \"event\"}", kEventNone},
      {"not json", kEventNone},
  };
  for (const auto& c : cases) EXPECT_EQ(GetEventKind(c.text), c.kind) << c.text;
}

TEST(CommandData, MembersOfTheDataObject) {
  rapidjson::Document document;
  const rapidjson::Value* event = DataMember(WithEvent("\"scan_started\": {}"), &document, "event");
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(event->IsObject() && event->HasMember("scan_started"));
  // The same document now serves a second text, so the pointer from the first call must not be
  // used after this line.
  const rapidjson::Value* count = DataMember("{\"command\": \"x\",\"data\": {\"count\": 3}}", &document, "count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->GetInt(), 3) << "any type";
  for (const char* text : {"{\"command\": \"x\",\"data\": {}}", "{\"command\": \"x\",\"data\": [1]}",
                           "{\"command\": \"x\"}", "{\"event\": {}}", "[]", "not json"}) {
    EXPECT_EQ(DataMember(text, &document, "event"), nullptr) << text;
  }
}

TEST(EventText, TheEventWrittenBackCompactly) {
  EXPECT_EQ(GetEventText(WithEvent("\"scan_started\" : { \"event_time\" : 17 , \"list\" : [ 1 , \"a\" ] }")),
            std::optional<std::string>("{\"scan_started\":{\"event_time\":17,\"list\":[1,\"a\"]}}"));
  EXPECT_EQ(GetEventText("{\"command\": \"event\",\"data\": {\"event\": 3}}"), std::optional<std::string>("3"));
  EXPECT_EQ(GetEventText("{\"command\": \"status\"}"), std::nullopt);
}

TEST(FeatureStates, ArrayOrValuesOfValidElements) {
  FeatureStates states = {{"kept", true}, {"alc_shl_disk", true}};
  // The update merges into the map instead of replacing it: kept is not in the message and stays.
  // Of the six elements two count, alc_shl_disk and z. The others lack a member, have a number for
  // enabled or are no object, and are skipped without ending the loop, since z comes last.
  ASSERT_TRUE(UpdateFeatureStates(
      WithEvent("\"shield_change\": [{\"feature\": \"alc_shl_disk\", \"enabled\": false}, {\"feature\": \"x\"},"
                "{\"enabled\": true}, {\"feature\": \"y\", \"enabled\": 1}, 7, {\"feature\": \"z\", \"enabled\": true}]"),
      &states));
  const FeatureStates expected = {{"kept", true}, {"alc_shl_disk", false}, {"z", true}};
  EXPECT_EQ(states, expected);
  ASSERT_TRUE(UpdateFeatureStates(WithEvent("\"shield_change\": {\"values\": [{\"feature\": \"z\", \"enabled\": false}]}"),
                                  &states));
  EXPECT_FALSE(states["z"]);
  EXPECT_FALSE(UpdateFeatureStates(WithEvent("\"shield_change\": {\"other\": []}"), &states));
  EXPECT_FALSE(UpdateFeatureStates(WithEvent("\"threat_detected\": []"), &states));
}

TEST(Envelope, BothMembersAsStrings) {
  Envelope envelope;
  EXPECT_EQ(ParseEnvelope("{\"verify\": \"v\", \"payload\": \"p\"}", &envelope), EnvelopeError::None);
  EXPECT_EQ(envelope.verify, "v");
  EXPECT_EQ(envelope.payload, "p");
  EXPECT_EQ(ParseEnvelope("[]", &envelope), EnvelopeError::NotAnObject);
  EXPECT_EQ(ParseEnvelope("{\"verify\": \"v\"", &envelope), EnvelopeError::NotAnObject);
  EXPECT_EQ(ParseEnvelope("{\"verify\": \"v\"}", &envelope), EnvelopeError::MissingMembers);
  EXPECT_EQ(ParseEnvelope("{\"verify\": null, \"payload\": \"p\"}", &envelope), EnvelopeError::MissingMembers);
  EXPECT_EQ(FormatEnvelope("VV", "PP"), "{\"verify\": \"VV\",\"payload\": \"PP\"}");
}

TEST(LoginTexts, ReplyFormatAndItsLimit) {
  EXPECT_EQ(FormatLoginReply("KEY=", "5b0e"),
            std::optional<std::string>("{\"success\": true,\"pubkey\": \"KEY=\",\"hx_agent_id\": \"5b0e\"}"));
  const std::string fits(511 - 48, 'k');  // the fixed part is 48 characters
  // 463 characters of key and the fixed 48 make 511, the longest reply accepted. One more k makes
  // 512 and gives no value.
  EXPECT_TRUE(FormatLoginReply(fits, "").has_value());
  EXPECT_FALSE(FormatLoginReply(fits + "k", "").has_value());

  // 2147483648 is one above the largest signed 32-bit number. A bad field does not fail the whole
  // body: the port stays empty, the key becomes an empty string and op is still read.
  const auto body = ParseAuthBody("{\"op\": \"login\", \"pubkey\": 5, \"kiv_port\": 2147483648}");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->op, std::optional<std::string>("login"));
  EXPECT_EQ(body->pubkey, "") << "not a string";
  EXPECT_FALSE(body->kivPort.has_value()) << "does not fit 32 bits";
  EXPECT_FALSE(ParseAuthBody("[\"op\"]").has_value());
}

TEST(LoginTexts, AgentIdentifierIsEscapedSoThatItCannotAddMembers) {
  const struct {
    const char* id;
    const char* written;
  } cases[] = {
      {"dev\"ice", "dev\\\"ice"},
      {"x\",\"admin\": true,\"y\": \"z", "x\\\",\\\"admin\\\": true,\\\"y\\\": \\\"z"},
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) {
    const auto reply = FormatLoginReply("KEY=", c.id);
    ASSERT_TRUE(reply.has_value()) << c.id;
    EXPECT_EQ(*reply, std::string("{\"success\": true,\"pubkey\": \"KEY=\",\"hx_agent_id\": \"") + c.written + "\"}");
    rapidjson::Document parsed;
    parsed.Parse(reply->c_str());
    ASSERT_TRUE(parsed.IsObject()) << *reply;
    // Pasted in unescaped, the second identifier would close its string early and add admin and y,
    // which makes five members instead of three.
    EXPECT_EQ(parsed.MemberCount(), 3u) << *reply;
    ASSERT_TRUE(parsed.HasMember("hx_agent_id") && parsed["hx_agent_id"].IsString());
    EXPECT_EQ(std::string(parsed["hx_agent_id"].GetString()), c.id) << "Kiv reads the identifier as it is";
  }
  // The limit counts the text as written, escapes included.
  const std::string fits(511 - 48 - 2, 'k');
  // The one quotation mark is written as two characters, so 461 + 48 + 2 gives 511 again.
  EXPECT_TRUE(FormatLoginReply(fits, "\"").has_value());
  EXPECT_FALSE(FormatLoginReply(fits + "k", "\"").has_value());
}

TEST(CommandTexts, NameRequiredAndPasswordsKeptOutOfLogs) {
  std::string name;
  EXPECT_EQ(ParseCommandName("{\"command\": \"status\"}", &name), CommandError::None);
  EXPECT_EQ(name, "status");
  EXPECT_EQ(ParseCommandName("{\"command\": 1}", &name), CommandError::NoCommand);
  EXPECT_EQ(ParseCommandName("\"status\"", &name), CommandError::NotAnObject);
  EXPECT_EQ(FormatCommandText("pulse", ""), "{\"command\": \"pulse\",\"data\": {}}");
  // The password holds an escaped quote. A search for its end that stopped there would leave cmV0
  // in the text.
  EXPECT_EQ(WithoutPassword("{\"user\": \"u\",\"password\": \"c2Vj\\\"cmV0\"}"), "{\"user\": \"u\",\"password\": \"\"}");
  EXPECT_EQ(WithoutPassword("{\"a\": 1}"), "{\"a\": 1}");
}

// Texts from any local process (before a login) and from Kiv: a deeply
// nested one must be refused, not use up the stack.
TEST(DeepTexts, AreRefusedWithoutRecursion) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_FALSE(ParseAuthBody(deep).has_value());
  EXPECT_FALSE(ParseAuthBody(std::string(200000, '[')).has_value());
  Envelope envelope;
  EXPECT_NE(ParseEnvelope(deep, &envelope), EnvelopeError::None);
  std::string name;
  EXPECT_NE(ParseCommandName(deep, &name), CommandError::None);
  const std::string deepEvent = WithEvent("\"threat_detected\": " + deep);
  // The kind depends on the member's name and is found whatever the value's depth, while writing
  // the event back has to go through all of it.
  EXPECT_EQ(GetEventKind(deepEvent), kEventThreatDetected);
  EXPECT_EQ(GetEventText(deepEvent), std::nullopt);
  FeatureStates states;
  UpdateFeatureStates(WithEvent("\"shield_change\": " + deep), &states);
  EXPECT_TRUE(states.empty());
  // The three objects around the arrays bring the whole text to exactly kMaxEventTextDepth levels,
  // which is still written back.
  const std::string shallow = std::string(kMaxEventTextDepth - 3, '[') + std::string(kMaxEventTextDepth - 3, ']');
  EXPECT_EQ(GetEventText(WithEvent("\"threat_detected\": " + shallow)),
            std::optional<std::string>("{\"threat_detected\":" + shallow + "}"));
}

}  // namespace
}  // namespace engb::channel
