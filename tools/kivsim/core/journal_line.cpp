/*
 * Writes a journal record as compact JSON and empties password values in a text bound for the
 * journal. The two public functions do not call each other: the caller filters a text first, then
 * stores it in the record that JournalLine writes. Both work on their arguments alone and keep no
 * state.
 */
#include "tools/kivsim/core/journal_line.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engb::kivsim {

namespace {

void AddText(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* key,
             const std::optional<std::string>& text) {
  // An absent text leaves its key out, while a present but empty one is written as "".
  if (!text) return;
  writer.Key(key);
  writer.String(text->data(), static_cast<rapidjson::SizeType>(text->size()));
}

}  // namespace

// The writer escapes line breaks inside strings, so a text of several lines still gives a single
// journal line.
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

std::string WithoutPasswords(std::string_view text) {
  static constexpr std::string_view kKey = "\"password\"";
  const auto skipBlanks = [text](std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    return at;
  };
  std::string result;
  std::size_t copied = 0;  // text before this is in result
  std::size_t search = 0;
  for (std::size_t key; (key = text.find(kKey, search)) != std::string_view::npos;) {
    search = key + kKey.size();
    std::size_t at = skipBlanks(search);
    if (at >= text.size() || text[at] != ':') continue;  // a value, not a member name
    at = skipBlanks(at + 1);
    if (at >= text.size() || text[at] != '"') continue;  // not a text
    const std::size_t valueStart = at + 1;
    // A backslash takes the next character with it, so an escaped quote does not end the value.
    // That step can pass the end of the text, hence the >= below.
    std::size_t valueEnd = valueStart;
    while (valueEnd < text.size() && text[valueEnd] != '"') valueEnd += text[valueEnd] == '\\' ? 2 : 1;
    if (valueEnd >= text.size()) break;  // no closing quote: the rest stays as it is
    // Keeps everything through the opening quote and drops the value. In {"password":"ab"} this
    // copies positions 0 to 12, and copied moves to 15, the closing quote.
    result.append(text.substr(copied, valueStart - copied));
    copied = valueEnd;
    search = valueEnd + 1;
  }
  result.append(text.substr(copied));
  return result;
}

}  // namespace engb::kivsim
