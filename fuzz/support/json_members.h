// Checks of JSON texts that are built from fixed pieces with values inserted:
// the text is one JSON object (as RapidJSON reads it, the way every peer of
// the programs does) with exactly the members it should have, and an
// inserted value reads back as it went in.
#pragma once

#include <rapidjson/document.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace engb::fuzz {

// The whole text parsed as one JSON object; false for anything else
// (trailing characters included).
bool ParseObject(std::string_view text, rapidjson::Document& document);

// The object has these members and no other, each once.
bool HasExactlyMembers(const rapidjson::Value& object, std::initializer_list<const char*> names);

// A JSON writer writes the text between its quotes as it is: no quote, no
// backslash, no control character.
bool WrittenAsIs(std::string_view text);

// The member's string value; nothing when it is absent or not a string.
std::optional<std::string> StringMember(const rapidjson::Value& object, const char* name);

}  // namespace engb::fuzz
