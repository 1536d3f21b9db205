/*
 * Turns the engine's JSON events into plain structures and those into bar-separated alert texts,
 * and compares the policy's features with the reported ones. The event parsers share a few helpers
 * that accept a null or mistyped value, so each parser only has to decide which fields it cannot
 * do without. Nothing here keeps state between calls.
 */
#include "bridge/avcontrol/core/engine_alerts.h"

#include <rapidjson/document.h>

#include <cstdio>

namespace engb::avcontrol {

namespace {

// Length without the terminator; the buffer in ThreatAlertText is one larger.
constexpr std::size_t kAlertTextLimit = 1023;

// Null in gives null out, so lookups can be nested without a test at each level. The result points
// into the caller's document and is valid only as long as that document is unchanged.
const rapidjson::Value* Member(const rapidjson::Value* object, const char* name) {
  if (object == nullptr || !object->IsObject()) return nullptr;
  const auto member = object->FindMember(name);
  return member == object->MemberEnd() ? nullptr : &member->value;
}

// A missing member or one of another type leaves *value as it was, so the defaults of the field
// structures survive.
template <typename T>
void ReadInt(const rapidjson::Value* object, const char* name, T* value) {
  const rapidjson::Value* v = Member(object, name);
  if (v != nullptr && v->IsInt()) *value = static_cast<T>(v->GetInt());
}

void ReadInt64(const rapidjson::Value* object, const char* name, std::int64_t* value) {
  const rapidjson::Value* v = Member(object, name);
  if (v != nullptr && v->IsInt64()) *value = v->GetInt64();
}

void ReadString(const rapidjson::Value* object, const char* name, std::optional<std::string>* value) {
  const rapidjson::Value* v = Member(object, name);
  // The explicit length keeps text with embedded zero characters whole.
  if (v != nullptr && v->IsString()) *value = std::string(v->GetString(), v->GetStringLength());
}

// The product's shields, by their row (the number in the threat alert).
constexpr const char* kShields[] = {
    "undefined",        "alc_cmp_engine",   "alc_shl_disk",        "alc_shl_email",
    "alc_shl_http",     "alc_shl_junk",     "alc_shl_groupware",   "alc_shl_docsrv",
    "alc_cmp_wall",     "alc_cmp_sbox",     "alc_cmp_safebrowser", "alc_cmp_siterating",
    "alc_cmp_appupdates", "alc_cmp_bootmedia", "alc_cmp_brclean",   "alc_cmp_eraser",
    "alc_shl_ident",    "alc_cmp_dnsguard", "alc_shl_privdata",    "alc_shl_ransom",
    "alc_cmp_hdguard",  "alc_cmp_netscan",  "alc_cmp_optic",       "alc_cmp_buyguard",
    "alc_cmp_tunnel",   "alc_cmp_vault",    "alc_kiv_operating_system", "alc_shl_behave",
};

}  // namespace

// Tells a missing event from an event without threats, so that the caller can treat them
// differently. On either of these results the fields are untouched.
ThreatParse ParseThreat(const rapidjson::Value* event, ThreatFields* fields) {
  if (event == nullptr || !event->IsObject()) return ThreatParse::NoEvent;
  const rapidjson::Value* list = Member(event, "threat_detected");
  if (list == nullptr || !list->IsArray() || list->Empty()) return ThreatParse::NoThreatArray;
  // Only the first threat is read. If this element is not an object, each read below finds
  // nothing, the fields keep their values and the result is still Ok.
  const rapidjson::Value& first = (*list)[0];
  ReadInt64(&first, "event_time", &fields->eventTime);
  ReadInt(&first, "flags", &fields->flags);
  ReadString(&first, "object_name", &fields->objectName);
  ReadString(&first, "shield_name", &fields->shieldName);
  ReadString(&first, "threat_description", &fields->threatDescription);
  ReadInt(&first, "virus_action", &fields->virusAction);
  ReadInt(&first, "virus_type", &fields->virusType);
  return ThreatParse::Ok;
}

// Not the severity written as a character: virus type 9 has category '1' but severity 2, so the
// two mappings must be kept apart.
char ThreatCategory(int virusType) {
  switch (virusType) {
    case 0: return '5';
    case 1: return '3';
    case 2: return '4';
    case 3: return '2';
    default: return '1';
  }
}

int ThreatSeverity(int virusType) {
  switch (virusType) {
    case 0: return 5;
    case 1: return 3;
    case 2: return 4;
    default: return 2;
  }
}

// The position in kShields is the number sent, so inserting or reordering rows changes the meaning
// of alerts; "alc_shl_disk" gives 2. Row 0 doubles as the answer for unknown names, and a missing
// name arrives here as an empty string.
int ShieldNumber(std::string_view shieldName) {
  for (int i = 0; i < static_cast<int>(std::size(kShields)); ++i) {
    if (shieldName == kShields[i]) return i;
  }
  return 0;
}

// The bar separates the fields of the alert text, so one inside a name would shift all later
// fields: "a|b" becomes "a%7Cb".
std::string EscapeBars(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '|') {
      escaped += "%7C";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Description "X", virus type 1, shield "alc_shl_disk", object "a|b", action 3 and flags 0 give
// "X|3|2|a%7Cb|3|1|0|400". A missing description leaves its field empty, while a missing object
// name gives no alert.
std::optional<std::string> ThreatAlertText(const ThreatFields& threat) {
  if (!threat.objectName) return std::nullopt;
  const std::string description = EscapeBars(threat.threatDescription.value_or(""));
  const std::string object = EscapeBars(*threat.objectName);
  char text[kAlertTextLimit + 1];
  const int n = std::snprintf(text, sizeof text, "%s|%d|%d|%s|%d|%d|%d|400", description.c_str(),
                              ThreatSeverity(threat.virusType), ShieldNumber(threat.shieldName.value_or("")),
                              object.c_str(), threat.virusAction, threat.virusType, threat.flags);
  // snprintf returns the length the full text needs, even when it had to cut it. A text that is
  // too long is dropped whole, since cutting would lose the numbers at its end.
  if (n < 0 || static_cast<std::size_t>(n) > kAlertTextLimit) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(n));
}

bool ParseRestartRequest(const rapidjson::Value* event, RestartFields* fields) {
  const rapidjson::Value* request = Member(event, "restart_shutdown_request");
  if (request == nullptr || !request->IsObject()) return false;
  ReadInt64(request, "event_time", &fields->eventTime);
  ReadInt(request, "restart_shutdown_reason", &fields->reason);
  ReadInt(request, "restart_shutdown_type", &fields->type);
  return true;
}

int RestartAlertDelay(bool haveSettings, int mode, int first, int second) {
  // With settings and mode 2, the values 1 and 30 give 1 * 60 + 30 = 90.
  return haveSettings && mode == 2 ? first * 60 + second : -1;
}

std::string RestartAlertText(const RestartFields& request) {
  // Two short values need at most 13 characters, as in "-32768|-32768", so the text always fits.
  char text[20];
  std::snprintf(text, sizeof text, "%d|%d", request.reason, request.type);
  return text;
}

// Nothing means the reply could not be used; an empty map means it was well formed but named no
// feature or provider.
std::optional<FeatureMap> ParsePolicyStatus(std::string_view reply) {
  rapidjson::Document document;
  document.Parse(reply.data(), reply.size());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  const rapidjson::Value* data = Member(&document, "data");
  if (data == nullptr || !data->IsObject()) return std::nullopt;
  const rapidjson::Value* values = Member(data, "values");
  if (values == nullptr || !values->IsObject()) return std::nullopt;
  FeatureMap map;
  // Both lists fill one map, providers second, so for a name that occurs twice the later entry
  // wins.
  for (const auto& [listName, keyName] : {std::pair{"features", "feature"}, std::pair{"providers", "provider"}}) {
    const rapidjson::Value* list = Member(values, listName);
    if (list == nullptr || !list->IsArray()) continue;
    for (const auto& element : list->GetArray()) {
      const rapidjson::Value* key = Member(&element, keyName);
      const rapidjson::Value* enabled = Member(&element, "enabled");
      // One malformed element is skipped without giving up the rest; "enabled" must be a real
      // boolean, so 1 or "true" does not count.
      if (key == nullptr || !key->IsString() || enabled == nullptr || !enabled->IsBool()) continue;
      map[std::string(key->GetString(), key->GetStringLength())] = enabled->GetBool();
    }
  }
  const auto ident = map.find("alc_shl_ident");
  // This replaces any state the reply itself gave for "alc_shl_behave"; without "alc_shl_ident"
  // that state is left alone.
  if (ident != map.end()) map["alc_shl_behave"] = ident->second;
  return map;
}

// With a policy of a and b on and c off, and reports of b and c off, the result is "b": a was
// never reported and c is not wanted by the policy.
std::string DisabledFeatures(const FeatureMap& policy, const FeatureMap& reported) {
  std::string list;
  for (const auto& [feature, enabled] : policy) {
    if (!enabled) continue;
    const auto state = reported.find(feature);
    if (state == reported.end() || state->second) continue;
    if (!list.empty()) list += ",";
    list += feature;
  }
  return list;
}

std::optional<std::int64_t> ParseLastUpdateTime(const rapidjson::Value* event) {
  const rapidjson::Value* time = Member(Member(event, "last_update_time"), "event_time");
  if (time == nullptr || !time->IsInt64()) return std::nullopt;
  return time->GetInt64();
}

std::optional<VpsUpdate> ParseVpsUpdated(const rapidjson::Value* event) {
  const rapidjson::Value* update = Member(event, "vps_updated");
  const rapidjson::Value* date = Member(update, "release_date");
  const rapidjson::Value* version = Member(update, "current_version");
  // IsUint64 turns away negative and fractional dates. An empty version string is accepted,
  // because only its type is checked.
  if (date == nullptr || !date->IsUint64() || version == nullptr || !version->IsString()) return std::nullopt;
  return VpsUpdate{date->GetUint64(), std::string(version->GetString(), version->GetStringLength())};
}

}  // namespace engb::avcontrol
