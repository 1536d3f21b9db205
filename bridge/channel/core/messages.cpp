/*
 * Converts between the channel's JSON texts and C++ values: auth bodies, envelopes, commands and
 * the events inside them. The parsers share ParseObject, which accepts only an object at the top
 * level, and the event functions reach their data through DataMember. The formatters join strings
 * directly and escape only the agent identifier, so the other parts must already be valid inside
 * JSON.
 */
#include "bridge/channel/core/messages.h"

#include "common/core/json_text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

namespace engb::channel {

namespace {

bool ParseObject(std::string_view text, rapidjson::Document* document) {
  document->Parse(text.data(), text.size());
  // The object test matters because FindMember may only be called on an object.
  return !document->HasParseError() && document->IsObject();
}

}  // namespace

// Only text that is not an object fails as a whole. A member that is absent or of the wrong type
// keeps its default in the result, and the caller decides which ones it needs.
std::optional<AuthBody> ParseAuthBody(std::string_view text) {
  rapidjson::Document document;
  if (!ParseObject(text, &document)) return std::nullopt;
  AuthBody body;
  const auto pubkey = document.FindMember("pubkey");
  if (pubkey != document.MemberEnd() && pubkey->value.IsString()) body.pubkey = pubkey->value.GetString();
  const auto port = document.FindMember("kiv_port");
  if (port != document.MemberEnd() && port->value.IsInt()) body.kivPort = port->value.GetInt();
  const auto op = document.FindMember("op");
  if (op != document.MemberEnd() && op->value.IsString()) body.op = std::string(op->value.GetString());
  return body;
}

std::optional<std::string> FormatLoginReply(const std::string& publicKey, const std::string& agentId) {
  char reply[kLoginReplyLimit + 1];
  const int n = std::snprintf(reply, sizeof reply, "{\"success\": true,\"pubkey\": \"%s\",\"hx_agent_id\": \"%s\"}",
                              publicKey.c_str(), engb::JsonEscape(agentId).c_str());
  // snprintf returns the length the full text would have had, so a value above the limit means the
  // reply was cut off. It is refused rather than sent as broken JSON.
  if (n < 1 || static_cast<std::size_t>(n) > kLoginReplyLimit) return std::nullopt;
  return std::string(reply, static_cast<std::size_t>(n));
}

EnvelopeError ParseEnvelope(std::string_view text, Envelope* envelope) {
  rapidjson::Document document;
  if (!ParseObject(text, &document)) return EnvelopeError::NotAnObject;
  const auto verify = document.FindMember("verify");
  const auto payload = document.FindMember("payload");
  if (verify == document.MemberEnd() || !verify->value.IsString() || payload == document.MemberEnd() ||
      !payload->value.IsString()) {
    return EnvelopeError::MissingMembers;
  }
  // The explicit length keeps any zero character inside the string, where a plain C string would
  // end early.
  envelope->verify.assign(verify->value.GetString(), verify->value.GetStringLength());
  envelope->payload.assign(payload->value.GetString(), payload->value.GetStringLength());
  return EnvelopeError::None;
}

std::string FormatEnvelope(const std::string& verify, const std::string& payload) {
  return "{\"verify\": \"" + verify + "\",\"payload\": \"" + payload + "\"}";
}

// The returned pointer refers into *document, so the caller must keep the document alive and
// unchanged while using the value. A null result covers bad JSON, a missing or non-object "data",
// and a missing member alike.
const rapidjson::Value* DataMember(std::string_view commandText, rapidjson::Document* document, const char* name) {
  if (!ParseObject(commandText, document)) return nullptr;
  const auto data = document->FindMember("data");
  if (data == document->MemberEnd() || !data->value.IsObject()) return nullptr;
  const auto member = data->value.FindMember(name);
  return member == data->value.MemberEnd() ? nullptr : &member->value;
}

CommandError ParseCommandName(std::string_view text, std::string* name) {
  rapidjson::Document document;
  if (!ParseObject(text, &document)) return CommandError::NotAnObject;
  const auto command = document.FindMember("command");
  if (command == document.MemberEnd() || !command->value.IsString()) return CommandError::NoCommand;
  name->assign(command->value.GetString(), command->value.GetStringLength());
  return CommandError::None;
}

// data is a list of members without the outer braces: name "x" with data "\"a\": 1" gives
// {"command": "x","data": {"a": 1}}, and empty data gives an empty object.
std::string FormatCommandText(const std::string& name, const std::string& data) {
  return "{\"command\": \"" + name + "\",\"data\": {" + data + "}}";
}

std::string WithoutPassword(std::string_view commandText) {
  // The spelling, including the single space after the colon, has to match the way the member is
  // written into command texts.
  static constexpr std::string_view kMember = "\"password\": \"";
  std::string text(commandText);
  std::size_t at = 0;
  while ((at = text.find(kMember, at)) != std::string::npos) {
    const std::size_t start = at + kMember.size();
    // A backslash is skipped together with the character after it, so an escaped quote does not
    // end the value. For a\"b" the scan passes over \" and stops at the quote after b.
    std::size_t end = start;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' && end + 1 < text.size() ? 2 : 1;
    // Empties the value but keeps both quotes; a value with no closing quote is removed up to the
    // end of the text.
    text.erase(start, (end < text.size() ? end : text.size()) - start);
    at = start;
  }
  return text;
}

int GetEventKind(std::string_view commandText) {
  rapidjson::Document document;
  const rapidjson::Value* event = DataMember(commandText, &document, "event");
  if (event == nullptr || !event->IsObject()) return kEventNone;
  static const struct {
    const char* member;
    int kind;
  } kKinds[] = {
      {"threat_detected", kEventThreatDetected},
      {"shield_change", kEventShieldChange},
      {"scan_started", kEventScanStarted},
      {"scan_finished2", kEventScanFinished},
      {"update_started", kEventUpdateStarted},
      {"update_finished", kEventUpdateFinished},
      {"restart_shutdown_request", kEventRestartShutdownRequest},
      {"components_change_completed", kEventComponentsChangeCompleted},
      {"last_update_time", kEventLastUpdateTime},
      {"vps_updated", kEventVpsUpdated},
  };
  // The table order decides: if an event has several of these members, the first one listed here
  // gives the kind.
  for (const auto& k : kKinds) {
    if (event->HasMember(k.member)) return k.kind;
  }
  return kEventNone;
}

std::optional<std::string> GetEventText(std::string_view commandText) {
  // The writer below recurses once per level.
  if (engb::JsonNestingDepth(commandText) > kMaxEventTextDepth) return std::nullopt;
  rapidjson::Document document;
  const rapidjson::Value* event = DataMember(commandText, &document, "event");
  // The event may be any JSON value here, whereas GetEventKind accepts only an object.
  if (event == nullptr) return std::nullopt;
  rapidjson::StringBuffer buffer;
  buffer.Reserve(256);
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  event->Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Merges into *states: features named in the event are added or overwritten, the others keep their
// state. An empty list still returns true; false means that no list was found, and the map is then
// unchanged.
bool UpdateFeatureStates(std::string_view commandText, FeatureStates* states) {
  rapidjson::Document document;
  const rapidjson::Value* event = DataMember(commandText, &document, "event");
  if (event == nullptr || !event->IsObject()) return false;
  const auto change = event->FindMember("shield_change");
  if (change == event->MemberEnd()) return false;
  const rapidjson::Value* list = &change->value;
  // Two forms are accepted, the array itself or an object that holds the array as "values".
  if (!list->IsArray()) {
    if (!list->IsObject()) return false;
    const auto values = list->FindMember("values");
    if (values == list->MemberEnd() || !values->value.IsArray()) return false;
    list = &values->value;
  }
  for (const auto& element : list->GetArray()) {
    // A malformed element is passed over without giving up the rest of the list.
    if (!element.IsObject()) continue;
    const auto feature = element.FindMember("feature");
    const auto enabled = element.FindMember("enabled");
    if (feature == element.MemberEnd() || !feature->value.IsString() || enabled == element.MemberEnd() ||
        !enabled->value.IsBool()) {
      continue;
    }
    (*states)[std::string(feature->value.GetString(), feature->value.GetStringLength())] = enabled->value.GetBool();
  }
  return true;
}

}  // namespace engb::channel
