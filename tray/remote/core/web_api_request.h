// Requests to the remote-support web API: the address split into the
// server part (opened as the connection) and the path (posted to), the
// method addresses, and the request bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engb::remote {

struct UrlParts {
  std::string server;  // scheme and host, up to and including the first "/" after "://"
  std::string path;    // the rest
};

// The server part runs to the first "/" after "://" (from the start when
// there is no "://"). No "/" there, or a query ("?") or fragment ("#")
// before it, makes the address invalid.
std::optional<UrlParts> SplitUrl(std::string_view url);

// base + the login method's query.
std::string LoginUrl(std::string_view base);
// base + the session-info method's query with the web API session id
// (percent-encoded where it is not a plain query character).
std::string SessionInfoUrl(std::string_view base, std::string_view sessionId);

// The login body with user name and password escaped as JSON strings, built
// in body (emptied first) with its whole capacity reserved at once, so the
// caller can wipe the one buffer that held the password. False, with body
// wiped, when it would be longer than kMaxBodyLength.
bool BuildLoginBody(std::string_view user, std::string_view password, std::string& body);
// The session-info body for a database id; nothing when too long.
std::optional<std::string> SessionInfoBody(std::string_view databaseId);

}  // namespace engb::remote
