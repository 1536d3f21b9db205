/*
 * Finds values in a reply by text search; the login and status readers build on that one search
 * and pass a missing value on as nothing.
 */
#include "tray/remote/core/web_api_reply.h"

#include "tray/remote/core/remote_texts.h"

namespace engb::remote {

namespace {
constexpr std::string_view kValueOpening = ":\"";
}

// The view points into reply. For {"code":"OK"} and the key "code" with its quotes, at is 1,
// opening 7, start 9 and end 11, which gives OK.
std::optional<std::string_view> ReplyValue(std::string_view reply, std::string_view key) {
  const std::size_t at = reply.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t opening = at + key.size();
  if (reply.substr(opening, kValueOpening.size()) != kValueOpening) return std::nullopt;
  const std::size_t start = opening + kValueOpening.size();
  const std::size_t end = reply.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return reply.substr(start, end - start);
}

std::optional<std::string> LoginSessionId(std::string_view reply) {
  const auto code = ReplyValue(reply, kReplyCodeKey);
  if (!code || *code != kReplyCodeOk) return std::nullopt;
  const auto sid = ReplyValue(reply, kReplySessionIdKey);
  if (!sid || sid->empty()) return std::nullopt;
  // Copied, so the id outlives the reply's buffer.
  return std::string(*sid);
}

std::optional<bool> SessionIsActive(std::string_view reply) {
  const auto status = ReplyValue(reply, kReplyStatusKey);
  if (!status) return std::nullopt;
  // Any other status text is an answer of false, unlike a missing status.
  return *status == kReplyStatusActive;
}

}  // namespace engb::remote
