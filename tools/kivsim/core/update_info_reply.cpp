/*
 * Writes the update information reply straight into a buffer, one key at a time. No JSON tree is
 * built, so the order of the calls is the order of the keys in the text.
 */
#include "tools/kivsim/core/update_info_reply.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engb::kivsim {

namespace {

// The explicit length lets a text hold null bytes, which the writer escapes.
void PutText(rapidjson::Writer<rapidjson::StringBuffer>& w, const char* key, const std::string& text) {
  w.Key(key);
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

}  // namespace

std::string UpdateInfoReply(const UpdateInfoFields& fields) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("success");
  w.Bool(true);
  w.Key("data");
  w.StartObject();
  w.Key("update_info");
  w.StartObject();
  // Tests whether a value is present, not whether it is nonzero: a 0 is still written.
  if (fields.streamingUpdatesLatest) {
    w.Key("streaming_updates_latest");
    w.Uint64(*fields.streamingUpdatesLatest);
  }
  w.Key("vps_date_current");
  w.Uint64(fields.vpsDateCurrent);
  PutText(w, "program_build_current", fields.programBuildCurrent);
  PutText(w, "program_version_current", fields.programVersionCurrent);
  w.Key("program_version_current_date");
  w.Uint64(fields.programVersionCurrentDate);
  w.Key("streaming_updates_status");
  w.Bool(fields.streamingUpdatesStatus);
  PutText(w, "vps_version_current", fields.vpsVersionCurrent);
  // The three calls close update_info, data and the outer object, in that order.
  w.EndObject();
  w.EndObject();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace engb::kivsim
