/*
 * Builds the canned replies for two commands, matched by exact name and written afresh on each
 * call. For any other name BuiltInReply returns nothing and leaves the answer to its caller. The
 * update reply only fills in fields and lets UpdateInfoReply produce the text; the policy reply is
 * written here.
 */
#include "tools/kivsim/core/default_replies.h"

#include "tools/kivsim/core/update_info_reply.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engb::kivsim {

namespace {

// The module whose policy the service asks about; it reports itself as an
// enabled provider.
constexpr char kModule[] = "quenvar_business";

// Program 24.3.8754, definitions 240315-4 released 2024-03-15 06:00:00 UTC.
std::string BuiltInUpdateInfoReply() {
  // The times are Unix seconds: streamingUpdatesLatest lies 1800 above vpsDateCurrent, half an
  // hour later. The build repeats the last part of the version, so change the two together.
  UpdateInfoFields fields;
  fields.streamingUpdatesLatest = 1710484200;
  fields.vpsDateCurrent = 1710482400;
  fields.programBuildCurrent = "8754";
  fields.programVersionCurrent = "24.3.8754";
  fields.programVersionCurrentDate = 1709251200;
  fields.streamingUpdatesStatus = true;
  fields.vpsVersionCurrent = "240315-4";
  return UpdateInfoReply(fields);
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
  // The reply follows kFeatureIds in content and order, so a feature added there appears here as
  // enabled.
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
  if (command == "get_update_info") return BuiltInUpdateInfoReply();
  if (command == "get_policy_status") return PolicyStatusReply();
  return std::nullopt;
}

}  // namespace engb::kivsim
