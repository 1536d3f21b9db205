// One line of kivsim's journal: every request that Kiv's server receives is
// written down as one compact JSON object,
//
//   {"time":<seconds since 1970>,"path":"/secured","command":"get_update_info",
//    "plain":"<the opened command text>","reply":"<the plain reply sent>"}
//
// "command" appears when the request named one (the command of a secured
// message, the "op" of an authentication request); "plain" when the request
// could be read (for "/auth" it is the body as received); "reply" when an
// answer was sent; "error" when the request failed, saying why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engb::kivsim {

struct JournalRecord {
  std::int64_t time = 0;
  std::string path;
  std::optional<std::string> command;
  std::optional<std::string> plain;
  std::optional<std::string> reply;
  std::optional<std::string> error;
};

// The record as one JSON object, without a line break.
std::string JournalLine(const JournalRecord& record);

// The text with the value of every "password" member left out (the proxy
// password of "set_proxy" is one): "password": "..." becomes
// "password": "". Everything else stays as it is, byte for byte.
std::string WithoutPasswords(std::string_view text);

}  // namespace engb::kivsim
