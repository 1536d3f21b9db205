/*
 * Builds the addresses and JSON bodies of the login and session-info calls. The address functions
 * append a query to the base address, and SplitUrl divides such an address into the part to
 * connect to and the part to post to. The login body carries a password, so it is built in one
 * buffer owned by the caller, while the session-info body is an ordinary returned string.
 */
#include "tray/remote/core/web_api_request.h"

#include "common/core/json_text.h"
#include "tray/remote/core/remote_texts.h"
#include "tray/remote/core/secret_text.h"

#include <cstdio>

namespace engb::remote {

namespace {

constexpr std::string_view kSchemeEnd = "://";

bool PlainQueryCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string PercentEncoded(std::string_view value) {
  std::string encoded;
  encoded.reserve(value.size());
  for (const char c : value) {
    if (PlainQueryCharacter(c)) {
      encoded += c;
    } else {
      char escape[4];
      // The cast to unsigned char keeps a negative char to two hex digits: byte E9 becomes %E9,
      // which with its NUL fills the four characters.
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      encoded += escape;
    }
  }
  return encoded;
}

}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view url) {
  const std::size_t scheme = url.find(kSchemeEnd);
  const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + kSchemeEnd.size();
  const std::size_t slash = url.find('/', hostStart);
  if (slash == std::string_view::npos) return std::nullopt;
  if (url.substr(hostStart, slash - hostStart).find_first_of("?#") != std::string_view::npos) return std::nullopt;
  return UrlParts{std::string(url.substr(0, slash + 1)), std::string(url.substr(slash + 1))};
}

std::string LoginUrl(std::string_view base) { return std::string(base) + kLoginQuery; }

std::string SessionInfoUrl(std::string_view base, std::string_view sessionId) {
  return std::string(base) + kMethodQuery + kSessionInfoMethod + kSessionQuery + PercentEncoded(sessionId) +
         kEncodingQuery;
}

bool BuildLoginBody(std::string_view user, std::string_view password, std::string& body) {
  // Wiped before the reserve, which may free the old buffer with its contents still in it.
  WipeText(body);
  const std::string_view start = kLoginBodyStart, middle = kLoginBodyMiddle, end = kLoginBodyEnd;
  // Room for both texts at kJsonEscapeGrowth times their length, so that the appends below do not
  // reallocate and leave a partial copy of the password behind.
  body.reserve(start.size() + middle.size() + end.size() + kJsonEscapeGrowth * (user.size() + password.size()));
  body += start;
  JsonEscapeTo(user, body);
  body += middle;
  JsonEscapeTo(password, body);
  body += end;
  if (body.size() <= kMaxBodyLength) return true;
  WipeText(body);
  return false;
}

std::optional<std::string> SessionInfoBody(std::string_view databaseId) {
  std::string body = std::string(kSessionInfoBodyStart) + JsonEscape(databaseId) + kSessionInfoBodyEnd;
  if (body.size() > kMaxBodyLength) return std::nullopt;
  return body;
}

}  // namespace engb::remote
