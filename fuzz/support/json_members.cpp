/*
 * Parses a text with RapidJSON and inspects the object it yields. ParseObject fills the caller's
 * document, whose root then goes to the member checks; those test for an object themselves and
 * give false or nothing for another kind of value.
 */
#include "fuzz/support/json_members.h"

#include <cstring>

namespace engb::fuzz {

bool ParseObject(std::string_view text, rapidjson::Document& document) {
  document.Parse(text.data(), text.size());
  return !document.HasParseError() && document.IsObject();
}

bool HasExactlyMembers(const rapidjson::Value& object, std::initializer_list<const char*> names) {
  if (!object.IsObject() || object.MemberCount() != names.size()) return false;
  // An equal total alone would let a repeated name hide a missing one: {"a":1,"a":2} has two
  // members, as a and b would, but a counts 2.
  for (const char* name : names) {
    std::size_t count = 0;
    for (const auto& member : object.GetObject()) {
      if (member.name.GetStringLength() == std::strlen(name) && std::memcmp(member.name.GetString(), name, std::strlen(name)) == 0) {
        ++count;
      }
    }
    if (count != 1) return false;
  }
  return true;
}

bool WrittenAsIs(std::string_view text) {
  for (const char c : text) {
    // The cast keeps bytes from 0x80 up, negative where char is signed, from passing as control
    // characters.
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

std::optional<std::string> StringMember(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return std::nullopt;
  const auto member = object.FindMember(name);
  if (member == object.MemberEnd() || !member->value.IsString()) return std::nullopt;
  return std::string(member->value.GetString(), member->value.GetStringLength());
}

}  // namespace engb::fuzz
