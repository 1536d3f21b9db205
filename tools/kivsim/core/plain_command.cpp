/*
 * Reads and builds JSON command texts with rapidjson. Each function parses into a document of its
 * own and returns a copied string, so no result points into parser memory. Text that does not
 * parse gives an empty optional rather than an exception.
 */
#include "tools/kivsim/core/plain_command.h"

#include "tools/kivsim/core/wire_texts.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engb::kivsim {

std::optional<std::string> CommandName(std::string_view text) {
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  const auto command = document.FindMember(kMemberCommand);
  if (command == document.MemberEnd() || !command->value.IsString()) return std::nullopt;
  return std::string(command->value.GetString(), command->value.GetStringLength());
}

// Any JSON value will do here, not only an object: [1, 2] becomes [1,2].
std::optional<std::string> CompactJson(std::string_view text) {
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError()) return std::nullopt;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The name "status" with empty data gives {"command":"status","data":{}}. The caller may pass a
// null error if it does not want the reason.
std::optional<std::string> PlainCommandText(std::string_view name, std::string_view data, std::string* error) {
  rapidjson::Document document;
  document.SetObject();
  auto& allocator = document.GetAllocator();
  rapidjson::Value dataValue(rapidjson::kObjectType);
  if (!data.empty()) {
    rapidjson::Document parsed(&allocator);
    parsed.Parse(data.data(), data.size());
    if (parsed.HasParseError() || !parsed.IsObject()) {
      if (error != nullptr) *error = "the data is not a JSON object";
      return std::nullopt;
    }
    // parsed ends with this block, so its tree is copied into dataValue; both use the document's
    // allocator, which lives until the text is written.
    dataValue.CopyFrom(parsed, allocator);
  }
  // The member name is only referenced, which is fine for a constant; the command name is copied
  // because it comes from a view.
  document.AddMember(rapidjson::StringRef(kMemberCommand),
                     rapidjson::Value(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator),
                     allocator);
  document.AddMember(rapidjson::StringRef(kMemberData), dataValue, allocator);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace engb::kivsim
