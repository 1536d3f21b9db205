#include "tools/kivsim/core/default_replies.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engb::kivsim {

namespace {

// The module whose policy the service asks about; it reports itself as an
// enabled provider.
constexpr char kModule[] = "quenvar_business";

// Program 24.3.8754, definitions 240315-4 released 2024-03-15 06:00:00 UTC.
std::string UpdateInfoReply() {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("success");
  w.Bool(true);
  w.Key("data");
  w.StartObject();
  w.Key("update_info");
  w.StartObject();
  w.Key("streaming_updates_latest");
  w.Uint64(1710484200);
  w.Key("vps_date_current");
  w.Uint64(1710482400);
  w.Key("program_build_current");
  w.String("8754");
  w.Key("program_version_current");
  w.String("24.3.8754");
  w.Key("program_version_current_date");
  w.Uint64(1709251200);
  w.Key("streaming_updates_status");
  w.Bool(true);
  w.Key("vps_version_current");
  w.String("240315-4");
  w.EndObject();
  w.EndObject();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string PolicyStatusReply() {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("success");
  w.Bool(true);
  w.Key("data");
  w.StartObject();
  w.Key("module");
  w.String(kModule);
  w.Key("values");
  w.StartObject();
  w.Key("features");
  w.StartArray();
  for (const char* feature : kFeatureIds) {
    w.StartObject();
    w.Key("feature");
    w.String(feature);
    w.Key("enabled");
    w.Bool(true);
    w.EndObject();
  }
  w.EndArray();
  w.Key("providers");
  w.StartArray();
  w.StartObject();
  w.Key("provider");
  w.String(kModule);
  w.Key("enabled");
  w.Bool(true);
  w.EndObject();
  w.EndArray();
  w.EndObject();
  w.EndObject();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::optional<std::string> BuiltInReply(std::string_view command) {
  if (command == "get_update_info") return UpdateInfoReply();
  if (command == "get_policy_status") return PolicyStatusReply();
  return std::nullopt;
}

}  // namespace engb::kivsim
