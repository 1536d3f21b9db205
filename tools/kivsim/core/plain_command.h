// The plain command object that travels inside an envelope:
// {"command": <name>, "data": {...}}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engb::kivsim {

// The "command" of a plain command text; nothing when the text is not a JSON
// object with a string "command".
std::optional<std::string> CommandName(std::string_view text);

// The JSON text written compactly (no blanks or line breaks outside
// strings, members in their order); nothing when it does not parse.
std::optional<std::string> CompactJson(std::string_view text);

// {"command":"<name>","data":<data>} from a name and the JSON object text of
// the data (empty: {}). Nothing, with *error set, when the data is not a
// JSON object.
std::optional<std::string> PlainCommandText(std::string_view name, std::string_view data, std::string* error);

}  // namespace engb::kivsim
