// Reading the remote-support web API's replies by plain text search. The
// replies are compact JSON: a key is followed directly by ':' and the
// opening quote of its value, and the value runs to the next quote.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engb::remote {

// The string value right after key (a quoted key such as "\"code\""), at
// its first occurrence; nothing when the key is missing, is not followed by
// ':' and a quote, or the value has no closing quote.
std::optional<std::string_view> ReplyValue(std::string_view reply, std::string_view key);

// The session id of a login reply whose "code" is exactly "OK"; nothing for
// any other reply and for an empty session id.
std::optional<std::string> LoginSessionId(std::string_view reply);

// Whether a session-info reply says "active"; nothing when it has no status.
std::optional<bool> SessionIsActive(std::string_view reply);

}  // namespace engb::remote
