// The replies that kivsim's own server gives to the service's commands.
//
// A replies file is a JSON object keyed by command name. A value that is a
// JSON string is the plain reply text itself, sent as it is (so a test can
// answer with any text at all); any other value is written out as compact
// JSON. The key "*" answers every command the file does not name. Commands
// that neither the file nor "*" covers get the built-in reply (see
// default_replies.h), and otherwise {"success": true}.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engb::kivsim {

inline constexpr char kAnyCommand[] = "*";

class ReplyTable {
 public:
  // Only the built-in replies.
  ReplyTable() = default;

  // A table from the text of a replies file; nothing, with *error set,
  // when the text is not a JSON object.
  static std::optional<ReplyTable> FromJson(std::string_view text, std::string* error);

  // The plain reply to a command (a command text without a name gets the
  // reply of "*" or the plain success reply).
  std::string ReplyFor(const std::optional<std::string>& command) const;

  std::size_t size() const { return replies_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> replies_;
};

}  // namespace engb::kivsim
