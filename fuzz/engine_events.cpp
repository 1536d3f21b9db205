// The plain command texts that Kiv sends inside secured envelopes, and the
// events they carry, through the parsers and the alert builders of the
// service: command name, event kind and text, feature states, the threat,
// restart and definitions events, the password-free log form.
//
// Input: one command text.
//
// Checks:
//  - the event text is compact JSON that reads and writes back to itself,
//    never nested beyond its limit;
//  - a known event kind names a member of "data"."event";
//  - a threat alert has exactly eight "|"-separated fields whose numbers
//    read back as the event gave them, the object name and description
//    with their bars escaped, and ends in "400"; a restart alert is the two
//    numbers;
//  - the log form keeps no password value;
//  - a text that kivsim's own checker passes as an event the service acts
//    on is one the service's parsers read (kivsim and the service agree on
//    every event kind's fields).
#include "bridge/avcontrol/core/engine_alerts.h"
#include "bridge/channel/core/messages.h"
#include "common/core/json_text.h"
#include "fuzz/support/fuzz_check.h"
#include "tools/kivsim/core/command_check.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

using namespace engb;
using namespace engb::avcontrol;
using namespace engb::channel;

namespace {

constexpr const char* kKindMembers[] = {
    nullptr,          "shield_change",    "threat_detected",
    "scan_started",   "scan_finished2",   "update_started",
    "update_finished", "restart_shutdown_request", "components_change_completed",
    "last_update_time", "vps_updated",
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The text up to its first NUL: what a C string of it holds.
std::string CText(const std::string& text) { return text.substr(0, text.find('\0')); }

void CheckEventText(const std::string& command, int kind) {
  const auto event = GetEventText(command);
  const bool shallow = JsonNestingDepth(command) <= kMaxEventTextDepth;
  if (kind != kEventNone && shallow) FUZZ_CHECK(event.has_value());
  if (!event) return;
  FUZZ_CHECK(JsonNestingDepth(*event) <= kMaxEventTextDepth);
  // Read back at full precision: the writer wrote each number exactly as
  // the service's parser had read it.
  rapidjson::Document document;
  document.Parse<rapidjson::kParseFullPrecisionFlag>(event->data(), event->size());
  FUZZ_CHECK(!document.HasParseError());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  FUZZ_CHECK(std::string(buffer.GetString(), buffer.GetSize()) == *event);
  if (kind != kEventNone) FUZZ_CHECK(document.IsObject() && document.HasMember(kKindMembers[kind]));
}

void CheckThreatAlert(const rapidjson::Value* event) {
  ThreatFields threat;
  if (ParseThreat(event, &threat) != ThreatParse::Ok) return;
  const auto alert = ThreatAlertText(threat);
  if (!threat.objectName) FUZZ_CHECK(!alert.has_value());
  if (!alert) return;
  FUZZ_CHECK(alert->size() <= 1023);
  const std::vector<std::string> fields = Split(*alert, '|');
  FUZZ_CHECK(fields.size() == 8);
  FUZZ_CHECK(fields[0] == EscapeBars(CText(threat.threatDescription.value_or(""))));
  FUZZ_CHECK(fields[1] == std::to_string(ThreatSeverity(threat.virusType)));
  FUZZ_CHECK(fields[2] == std::to_string(ShieldNumber(threat.shieldName.value_or(""))));
  FUZZ_CHECK(fields[3] == EscapeBars(CText(*threat.objectName)));
  FUZZ_CHECK(fields[4] == std::to_string(threat.virusAction));
  FUZZ_CHECK(fields[5] == std::to_string(threat.virusType));
  FUZZ_CHECK(fields[6] == std::to_string(threat.flags));
  FUZZ_CHECK(fields[7] == "400");
}

void CheckRestartAlert(const rapidjson::Value* event) {
  RestartFields request;
  if (!ParseRestartRequest(event, &request)) return;
  FUZZ_CHECK(RestartAlertText(request) == std::to_string(request.reason) + "|" + std::to_string(request.type));
}

void CheckLogForm(const std::string& command) {
  static constexpr std::string_view kMember = "\"password\": \"";
  const std::string logged = WithoutPassword(command);
  for (std::size_t at = logged.find(kMember); at != std::string::npos; at = logged.find(kMember, at + 1)) {
    const std::size_t value = at + kMember.size();
    FUZZ_CHECK(value == logged.size() || logged[value] == '"');
  }
  if (command.find(kMember) == std::string::npos) FUZZ_CHECK(logged == command);
}

// kivsim passes the text as an event the service acts on: the service's
// parsers must read what the event kind needs.
void CheckAgreementWithKivsim(const std::string& command, int kind, const rapidjson::Value* event) {
  if (!kivsim::CheckCommand(command).empty()) return;
  std::string name;
  FUZZ_CHECK(ParseCommandName(command, &name) == CommandError::None);
  if (name != "event") return;
  FUZZ_CHECK(kind != kEventNone);
  FeatureStates states;
  ThreatFields threat;
  RestartFields restart;
  switch (kind) {
    case kEventThreatDetected:
      FUZZ_CHECK(ParseThreat(event, &threat) == ThreatParse::Ok && threat.objectName.has_value());
      break;
    case kEventShieldChange:
      FUZZ_CHECK(UpdateFeatureStates(command, &states));
      break;
    case kEventRestartShutdownRequest:
      FUZZ_CHECK(ParseRestartRequest(event, &restart));
      break;
    case kEventLastUpdateTime:
      FUZZ_CHECK(ParseLastUpdateTime(event).has_value());
      break;
    case kEventVpsUpdated:
      FUZZ_CHECK(ParseVpsUpdated(event).has_value());
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string command(reinterpret_cast<const char*>(data), size);
  std::string name;
  ParseCommandName(command, &name);
  const int kind = GetEventKind(command);
  FUZZ_CHECK(kind >= kEventNone && kind <= kEventVpsUpdated);

  CheckEventText(command, kind);
  FeatureStates states;
  UpdateFeatureStates(command, &states);
  // The event parsers read "data"."event" as the command dispatch hands it on.
  rapidjson::Document document;
  const rapidjson::Value* event = DataMember(command, &document, "event");
  CheckThreatAlert(event);
  CheckRestartAlert(event);
  ParseLastUpdateTime(event);
  ParseVpsUpdated(event);
  CheckLogForm(command);
  CheckAgreementWithKivsim(command, kind, event);
  return 0;
}
