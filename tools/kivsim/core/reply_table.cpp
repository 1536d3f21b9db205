/*
 * Holds the configured replies as ready-to-send texts, keyed by command name. FromJson converts
 * each value to its final text once, so ReplyFor only has to look it up and copy it.
 */
#include "tools/kivsim/core/reply_table.h"

#include "tools/kivsim/core/default_replies.h"
#include "tools/kivsim/core/wire_texts.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engb::kivsim {

std::optional<ReplyTable> ReplyTable::FromJson(std::string_view text, std::string* error) {
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError() || !document.IsObject()) {
    if (error != nullptr) *error = "the replies are not a JSON object keyed by command name";
    return std::nullopt;
  }
  ReplyTable table;
  for (const auto& member : document.GetObject()) {
    std::string name(member.name.GetString(), member.name.GetStringLength());
    // The string "oops" is stored without its quotes, while {"a": 1} is stored as {"a":1}. If a
    // name occurs twice, the later value replaces the earlier one.
    if (member.value.IsString()) {
      table.replies_[std::move(name)] = std::string(member.value.GetString(), member.value.GetStringLength());
      continue;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    member.value.Accept(writer);
    table.replies_[std::move(name)] = std::string(buffer.GetString(), buffer.GetSize());
  }
  return table;
}

std::string ReplyTable::ReplyFor(const std::optional<std::string>& command) const {
  if (command) {
    const auto named = replies_.find(*command);
    if (named != replies_.end()) return named->second;
  }
  // This lookup comes before the built-in replies, so a "*" entry overrides them for every command
  // the table does not name.
  const auto any = replies_.find(kAnyCommand);
  if (any != replies_.end()) return any->second;
  if (command) {
    if (auto builtIn = BuiltInReply(*command)) return *builtIn;
  }
  return kSuccessReply;
}

}  // namespace engb::kivsim
