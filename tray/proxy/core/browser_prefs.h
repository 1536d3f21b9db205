// Reading proxy values out of the Firefox and Opera preference texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engb::detect {

// Firefox preferences ("prefs.js"): the value of
//   user_pref("name", value);
// for the first occurrence of the quoted name anywhere in the text: the text
// between the next "," and the ")" after it, white space trimmed at both
// ends, then double quotes removed at both ends (a value made only of quotes
// is empty). Empty when the name, the "," or the ")" is missing.
std::optional<std::string> FindFirefoxPreference(std::string_view prefs, std::string_view name);

// A preference value as the decimal number at its start (atoi), cut to 16
// bits the way the callers store it.
std::int16_t PreferenceNumber(const std::string& value);

// Firefox's network.proxy.type values.
inline constexpr int kFirefoxManual = 1;
inline constexpr int kFirefoxScript = 2;
inline constexpr int kFirefoxAutoDetect = 4;

// Opera's "HTTP server" and "Automatic Proxy Configuration URL" values count
// only with 3 to 197 characters.
bool IsUsableOperaValue(std::string_view value);

}  // namespace engb::detect
