// Internal requests: a request on the service's own loopback server whose
// name is a management command and whose query carries a fresh key.
//
// The key is the caller's current time (seconds since 1970) in lower-case
// hexadecimal without leading zeros, each digit d replaced by the d-th
// character of a 16-character alphabet shared with the callers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engb::avcontrol {

inline constexpr char kDefaultKeyAlphabet[] = "k3m9p2x7c4v8b1n6";
// The setting (under the product key) that holds the alphabet.
inline constexpr wchar_t kKeyAlphabetSetting[] = L"InternalRequestAlphabet";
inline constexpr std::int64_t kKeyLifetimeSeconds = 10;

// The alphabet to use: the configured one when it has 16 distinct
// characters, else the default.
std::string KeyAlphabet(std::string_view configured);

std::string MakeKey(std::int64_t now, std::string_view alphabet);
// The time a key carries; nothing when it holds another character.
std::optional<std::int64_t> ReadKey(std::string_view key, std::string_view alphabet);
// A key made between 0 and 10 seconds before now.
bool KeyIsFresh(std::string_view key, std::int64_t now, std::string_view alphabet);

// The query split at "&", each piece at its first "="; pieces without "=",
// with an empty name or an empty value are dropped; a later name replaces
// an earlier one. No percent-decoding.
std::map<std::string, std::string> ParseQuery(std::string_view query);

enum class InternalCommand {
  Unknown,
  RenewAgentId,
  Pulse,
  GetApplied,
  Uninstall,
  Status,
  GetInstalledVps,
  GetUpdateInfo,
  GetPolicyStatus,
  SetMirror,
  ResetMirror,
  GetMirror,
  SetPolicyOverride,
  ResetPolicyOverride,
  UpdateProxy,
};
// Names compare without regard to case.
InternalCommand InternalCommandOf(std::string_view name);
// The command name sent to Kiv for the plain commands ("pulse" ...).
const char* PlainCommandName(InternalCommand command);

}  // namespace engb::avcontrol
