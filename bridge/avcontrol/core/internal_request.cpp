/*
 * Writes a time as a short key in base 16 with a configurable set of digits, reads it back and
 * checks its age. It also splits query strings into parameters and maps command names to their
 * enum values and back. MakeKey and ReadKey agree only when both get the same alphabet, which
 * KeyAlphabet supplies.
 */
#include "bridge/avcontrol/core/internal_request.h"

#include "common/core/ascii_text.h"
#include <cctype>
#include <set>

namespace engb::avcontrol {

std::string KeyAlphabet(std::string_view configured) {
  const std::set<char> distinct(configured.begin(), configured.end());
  // Sixteen distinct characters are needed, because a repeated one would stand for two digits and
  // could not be read back.
  if (configured.size() == 16 && distinct.size() == 16) return std::string(configured);
  return kDefaultKeyAlphabet;
}

std::string MakeKey(std::int64_t now, std::string_view alphabet) {
  if (now <= 0) return std::string(1, alphabet[0]);
  std::string key;
  // The lowest four bits come first, so each digit goes in front. With the alphabet
  // "0123456789abcdef", 418 (0x1A2) becomes "1a2".
  for (std::uint64_t t = static_cast<std::uint64_t>(now); t != 0; t >>= 4) key.insert(key.begin(), alphabet[t & 0xF]);
  return key;
}

std::optional<std::int64_t> ReadKey(std::string_view key, std::string_view alphabet) {
  // Fifteen digits hold 60 bits, so the value can neither overflow the signed 64-bit result nor
  // turn negative.
  if (key.empty() || key.size() > 15) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : key) {
    const std::size_t digit = alphabet.find(c);
    if (digit == std::string_view::npos || digit > 15) return std::nullopt;
    value = value * 16 + static_cast<std::int64_t>(digit);
  }
  return value;
}

bool KeyIsFresh(std::string_view key, std::int64_t now, std::string_view alphabet) {
  const auto time = ReadKey(key, alphabet);
  // A key from the future is refused, while one exactly kKeyLifetimeSeconds old is still accepted.
  return time && now - *time >= 0 && now - *time <= kKeyLifetimeSeconds;
}

std::map<std::string, std::string> ParseQuery(std::string_view query) {
  std::map<std::string, std::string> parameters;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    const std::size_t eq = piece.find('=');
    // Name and value must both be non-empty, and the first "=" divides them. "a=1&b=&c&a=3=4"
    // yields only a with the value "3=4", as a later duplicate replaces the earlier one. Percent
    // escapes are left as they are.
    if (eq != std::string_view::npos && eq > 0 && eq + 1 < piece.size()) {
      parameters[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
    }
    // After the last piece this lies beyond query.size(), which ends the loop.
    start = end + 1;
  }
  return parameters;
}

namespace {

struct Name {
  const char* text;
  InternalCommand command;
};
// Serves both directions, so each command has one row; a second row for the same command would
// never be found by PlainCommandName.
constexpr Name kNames[] = {
    {"renew_hx_id", InternalCommand::RenewAgentId},
    {"pulse", InternalCommand::Pulse},
    {"get_applied", InternalCommand::GetApplied},
    {"uninstall", InternalCommand::Uninstall},
    {"status", InternalCommand::Status},
    {"get_installed_vps", InternalCommand::GetInstalledVps},
    {"get_update_info", InternalCommand::GetUpdateInfo},
    {"get_policy_status", InternalCommand::GetPolicyStatus},
    {"set_mirror", InternalCommand::SetMirror},
    {"reset_mirror", InternalCommand::ResetMirror},
    {"get_mirror", InternalCommand::GetMirror},
    {"set_policy_override", InternalCommand::SetPolicyOverride},
    {"reset_policy_override", InternalCommand::ResetPolicyOverride},
    {"update_proxy", InternalCommand::UpdateProxy},
};


}  // namespace

InternalCommand InternalCommandOf(std::string_view name) {
  for (const Name& n : kNames) {
    if (engb::EqualsNoCase(name, n.text)) return n.command;
  }
  return InternalCommand::Unknown;
}

// Gives the table's spelling, whatever letter case the request used, and an empty string for
// Unknown.
const char* PlainCommandName(InternalCommand command) {
  for (const Name& n : kNames) {
    if (n.command == command) return n.text;
  }
  return "";
}

}  // namespace engb::avcontrol
