#include "tools/kivsim/core/journal_line.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engb::kivsim {

namespace {

void AddText(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* key,
             const std::optional<std::string>& text) {
  if (!text) return;
  writer.Key(key);
  writer.String(text->data(), static_cast<rapidjson::SizeType>(text->size()));
}

}  // namespace

std::string JournalLine(const JournalRecord& record) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("time");
  writer.Int64(record.time);
  writer.Key("path");
  writer.String(record.path.data(), static_cast<rapidjson::SizeType>(record.path.size()));
  AddText(writer, "command", record.command);
  AddText(writer, "plain", record.plain);
  AddText(writer, "reply", record.reply);
  AddText(writer, "error", record.error);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace engb::kivsim
