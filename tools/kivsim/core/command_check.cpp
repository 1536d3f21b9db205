/*
 * Parses a command text with RapidJSON and collects, as sentences, what is wrong with it.
 * CheckCommand does the outer checks and hands an "event" to Checker, which picks the first known
 * kind in kEventKinds order and applies that kind's field rules. All findings land in the one list
 * in Checker; a check returns early only where the next step needs the value it has just found
 * missing or mistyped. Paths such as data.event.threat_detected[0] are built on the way down, so
 * that a field message names its place.
 */
#include "tools/kivsim/core/command_check.h"

#include "tools/kivsim/core/event_kinds.h"
#include "tools/kivsim/core/wire_texts.h"

#include <rapidjson/document.h>

#include <initializer_list>

namespace engb::kivsim {

namespace {

enum class FieldType { Int, Int64, Uint64, String, Bool };

// A field that is not required may be absent, but when present it must still have the type.
struct FieldRule {
  const char* name;
  FieldType type;
  bool required;
};

const char* TypeName(FieldType type) {
  switch (type) {
    case FieldType::Int:
      return "an integer that fits 32 bits";
    case FieldType::Int64:
      return "an integer that fits 64 bits";
    case FieldType::Uint64:
      return "a non-negative integer that fits 64 bits";
    case FieldType::String:
      return "a string";
    case FieldType::Bool:
      break;
  }
  return "true or false";
}

// The tests are RapidJSON's own and depend on how the number was written: 2147483647 passes as
// Int, 2147483648 only as Int64 or Uint64, and 3.0 as none of them because it is parsed as a
// double. Bool leaves the switch so that every path returns a value.
bool HasType(const rapidjson::Value& value, FieldType type) {
  switch (type) {
    case FieldType::Int:
      return value.IsInt();
    case FieldType::Int64:
      return value.IsInt64();
    case FieldType::Uint64:
      return value.IsUint64();
    case FieldType::String:
      return value.IsString();
    case FieldType::Bool:
      break;
  }
  return value.IsBool();
}

class Checker {
 public:
  std::vector<std::string> problems;

  void Add(std::string problem) { problems.push_back(std::move(problem)); }

  // Checks the members of an object against the rules; where names the
  // object in the messages.
  void Fields(const rapidjson::Value& object, const std::string& where, std::initializer_list<FieldRule> rules) {
    // FindMember needs an object, so callers test IsObject first. Members without a rule are
    // ignored. A null counts as present: "flags": null is reported as a wrong type even though
    // flags is optional.
    for (const FieldRule& rule : rules) {
      const auto member = object.FindMember(rule.name);
      if (member == object.MemberEnd()) {
        if (rule.required) Add(where + "." + rule.name + " is missing");
      } else if (!HasType(member->value, rule.type)) {
        Add(where + "." + rule.name + " must be " + TypeName(rule.type));
      }
    }
  }

  // The value of an event kind must be an object; then its fields.
  void ObjectEvent(const rapidjson::Value& value, const std::string& where, std::initializer_list<FieldRule> rules) {
    if (!value.IsObject()) {
      Add(where + " must be an object");
      return;
    }
    Fields(value, where, rules);
  }

  void ThreatDetected(const rapidjson::Value& value, const std::string& where) {
    // The empty test must come before value[0], which is out of range on an empty array. Only the
    // first element is checked; later ones pass unread.
    if (!value.IsArray() || value.Empty()) {
      Add(where + " must be a non-empty array");
      return;
    }
    const std::string first = where + "[0]";
    ObjectEvent(value[0], first,
                {{"event_time", FieldType::Int64, false},
                 {"flags", FieldType::Int, false},
                 {"object_name", FieldType::String, true},
                 {"shield_name", FieldType::String, false},
                 {"threat_description", FieldType::String, false},
                 {"virus_action", FieldType::Int, false},
                 {"virus_type", FieldType::Int, false}});
  }

  // Two shapes are accepted, a bare array and an object that holds the array in "values". The
  // pointer lets one loop serve both, and list grows with it, so a message reads
  // data.event.shield_change[1].feature or data.event.shield_change.values[1].feature.
  void ShieldChange(const rapidjson::Value& value, const std::string& where) {
    const rapidjson::Value* values = &value;
    std::string list = where;
    if (!value.IsArray()) {
      const auto member = value.IsObject() ? value.FindMember("values") : value.MemberEnd();
      if (!value.IsObject() || member == value.MemberEnd() || !member->value.IsArray()) {
        Add(where + " must be an array or an object with a \"values\" array");
        return;
      }
      values = &member->value;
      list += ".values";
    }
    for (rapidjson::SizeType i = 0; i < values->Size(); ++i) {
      const std::string element = list + "[" + std::to_string(i) + "]";
      ObjectEvent((*values)[i], element, {{"feature", FieldType::String, true}, {"enabled", FieldType::Bool, true}});
    }
  }

  // The kind must come from kEventKinds: the last branch takes whatever name is left, so a kind
  // added to that list gets the optional event_time rule until it has a branch here.
  void Event(std::string_view kind, const rapidjson::Value& value) {
    const std::string where = "data.event." + std::string(kind);
    if (kind == "threat_detected") {
      ThreatDetected(value, where);
    } else if (kind == "shield_change") {
      ShieldChange(value, where);
    } else if (kind == "scan_started" || kind == "last_update_time") {
      ObjectEvent(value, where, {{"event_time", FieldType::Int64, true}});
    } else if (kind == "scan_finished2") {
      ObjectEvent(value, where, {{"event_time", FieldType::Int64, true}, {"infections", FieldType::Int, false}});
    } else if (kind == "restart_shutdown_request") {
      ObjectEvent(value, where,
                  {{"event_time", FieldType::Int64, false},
                   {"restart_shutdown_reason", FieldType::Int, false},
                   {"restart_shutdown_type", FieldType::Int, false}});
    } else if (kind == "vps_updated") {
      ObjectEvent(value, where,
                  {{"release_date", FieldType::Uint64, true}, {"current_version", FieldType::String, true}});
    } else if (kind == "components_change_completed") {
      // This kind may carry a value that is not an object without a complaint; ObjectEvent would
      // report it.
      if (value.IsObject()) Fields(value, where, {{"event_time", FieldType::Int64, false}});
    } else {  // update_started, update_finished
      ObjectEvent(value, where, {{"event_time", FieldType::Int64, false}});
    }
  }

  void EventCommand(const rapidjson::Value& root) {
    const auto data = root.FindMember(kMemberData);
    // FindMember may be called only on an object, so root.MemberEnd() fills in when data is
    // unusable. The condition below tests data first, so event is compared with data's own end
    // only when it came from data.
    const auto event = data != root.MemberEnd() && data->value.IsObject() ? data->value.FindMember(kMemberEvent)
                                                                          : root.MemberEnd();
    if (data == root.MemberEnd() || !data->value.IsObject() || event == data->value.MemberEnd() ||
        !event->value.IsObject()) {
      Add("an event needs the object data.event");
      return;
    }
    std::vector<std::string_view> kinds;
    // The order of kEventKinds, not the order in the text, decides which kind comes first.
    // HasMember gets a bare char pointer, so each entry must be null-terminated at its end.
    for (std::string_view kind : kEventKinds) {
      if (event->value.HasMember(kind.data())) kinds.push_back(kind);
    }
    if (kinds.empty()) {
      Add("data.event names no known event kind");
      return;
    }
    // Several kinds are a problem but no reason to stop: the first one's fields are still checked,
    // so both findings are reported in one run.
    if (kinds.size() > 1) {
      std::string names;
      for (std::string_view kind : kinds) names += (names.empty() ? "" : ", ") + std::string(kind);
      Add("data.event names several event kinds (" + names + "); the service handles only " +
          std::string(kinds.front()));
    }
    Event(kinds.front(), event->value[kinds.front().data()]);
  }
};

}  // namespace

std::vector<std::string> CheckCommand(std::string_view text) {
  Checker checker;
  rapidjson::Document document;
  // Passing the size means the view need not be null-terminated. Anything but whitespace after the
  // object is a parse error.
  document.Parse(text.data(), text.size());
  if (document.HasParseError() || !document.IsObject()) {
    checker.Add("the text is not a JSON object");
    return checker.problems;
  }
  const auto command = document.FindMember(kMemberCommand);
  if (command == document.MemberEnd() || !command->value.IsString()) {
    checker.Add("\"command\" must be a string");
    return checker.problems;
  }
  const std::string_view name(command->value.GetString(), command->value.GetStringLength());
  const auto data = document.FindMember(kMemberData);
  // No return here, so {"command":"event","data":5} yields two problems: this one and the one
  // about data.event from EventCommand.
  if (data != document.MemberEnd() && !data->value.IsObject()) checker.Add("\"data\" must be an object");
  if (!IsServiceCommand(name)) {
    checker.Add("the service does not know the command \"" + std::string(name) + "\" and will not answer");
  } else if (name == kEventCommand) {
    checker.EventCommand(document);
  }
  return checker.problems;
}

}  // namespace engb::kivsim
