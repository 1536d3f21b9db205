// The tray's remote-support web API client: the replies it reads by plain
// text search (the login's code and session id, the session's status), and
// the requests it builds with values inserted (the login body with the
// user's name and password, the session-info body with a database id from
// the pipe, the session-info address with the web API's session id).
//
// Input: one text, taken as a reply, as a server address, and split at its
// first NUL into a user name and a password (the whole text also as a
// database id and a session id).
//
// Checks:
//  - a reply value holds no quote and follows its key's first occurrence
//    and ":"" in the reply; a session id comes only with the code "OK";
//    values written as compact JSON (the server's form) read back when the
//    writer needs no escape for them;
//  - a login body is one JSON object with exactly "user" and "pwd", both
//    reading back as they went in, refused (and wiped) only beyond its
//    length limit; the same for the session-info body and "databaseId";
//  - the session id in the session-info address decodes to itself;
//  - a server address split in two gives the address back.
#include "common/core/json_text.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/json_members.h"
#include "tray/remote/core/remote_texts.h"
#include "tray/remote/core/web_api_reply.h"
#include "tray/remote/core/web_api_request.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

using namespace engb;
using namespace engb::remote;

namespace {

std::string CompactReply(std::string_view code, std::string_view sid, std::string_view status) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("code");
  w.String(code.data(), static_cast<rapidjson::SizeType>(code.size()));
  w.Key("data");
  w.StartObject();
  w.Key("sid");
  w.String(sid.data(), static_cast<rapidjson::SizeType>(sid.size()));
  w.Key("status");
  w.String(status.data(), static_cast<rapidjson::SizeType>(status.size()));
  w.EndObject();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void CheckReply(std::string_view reply) {
  for (const std::string_view key : {kReplyCodeKey, kReplySessionIdKey, kReplyStatusKey}) {
    const auto value = ReplyValue(reply, key);
    if (!value) continue;
    FUZZ_CHECK(value->find('"') == std::string_view::npos);
    const std::string expected = std::string(key) + ":\"" + std::string(*value) + "\"";
    FUZZ_CHECK(reply.compare(reply.find(key), expected.size(), expected) == 0);
  }
  const auto sid = LoginSessionId(reply);
  if (sid) FUZZ_CHECK(!sid->empty() && ReplyValue(reply, kReplyCodeKey) == std::string_view(kReplyCodeOk));
  SessionIsActive(reply);

  // The text as the server's session id and status in its own replies.
  if (!fuzz::WrittenAsIs(reply)) return;
  const std::string ok = CompactReply(kReplyCodeOk, reply, reply);
  FUZZ_CHECK(LoginSessionId(ok) == (reply.empty() ? std::nullopt : std::optional<std::string>(reply)));
  FUZZ_CHECK(SessionIsActive(ok) == (reply == kReplyStatusActive));
  FUZZ_CHECK(!LoginSessionId(CompactReply(reply == kReplyCodeOk ? "ok" : reply, "sid", "x")).has_value());
}

void CheckLoginBody(std::string_view user, std::string_view password) {
  std::string body = "left over";
  const bool built = BuildLoginBody(user, password, body);
  const std::size_t length = std::string_view(kLoginBodyStart).size() + std::string_view(kLoginBodyMiddle).size() +
                             std::string_view(kLoginBodyEnd).size() + JsonEscape(user).size() +
                             JsonEscape(password).size();
  FUZZ_CHECK(built == (length <= kMaxBodyLength));
  if (!built) {
    FUZZ_CHECK(body.empty());
    return;
  }
  rapidjson::Document document;
  FUZZ_CHECK(fuzz::ParseObject(body, document));
  FUZZ_CHECK(fuzz::HasExactlyMembers(document, {"user", "pwd"}));
  FUZZ_CHECK(fuzz::StringMember(document, "user") == std::string(user));
  FUZZ_CHECK(fuzz::StringMember(document, "pwd") == std::string(password));
}

void CheckSessionInfoBody(std::string_view databaseId) {
  const auto body = SessionInfoBody(databaseId);
  const std::size_t length = std::string_view(kSessionInfoBodyStart).size() +
                             std::string_view(kSessionInfoBodyEnd).size() + JsonEscape(databaseId).size();
  FUZZ_CHECK(body.has_value() == (length <= kMaxBodyLength));
  if (!body) return;
  rapidjson::Document document;
  FUZZ_CHECK(fuzz::ParseObject(*body, document));
  FUZZ_CHECK(fuzz::HasExactlyMembers(document, {"databaseId", "rights"}));
  FUZZ_CHECK(fuzz::StringMember(document, "databaseId") == std::string(databaseId));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void CheckSessionInfoUrl(std::string_view sessionId) {
  static const std::string kBase = "https://remote.test/";
  const std::string url = SessionInfoUrl(kBase, sessionId);
  const std::string opening = kBase + kMethodQuery + kSessionInfoMethod + kSessionQuery;
  FUZZ_CHECK(url.compare(0, opening.size(), opening) == 0);
  const std::string_view tail = std::string_view(kEncodingQuery);
  FUZZ_CHECK(url.size() >= opening.size() + tail.size() && url.compare(url.size() - tail.size(), tail.size(), tail) == 0);
  const std::string_view encoded = std::string_view(url).substr(opening.size(), url.size() - opening.size() - tail.size());
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      FUZZ_CHECK(encoded[i] != '&' && encoded[i] != '#' && encoded[i] != '+' && encoded[i] != '=');
      decoded += encoded[i];
      continue;
    }
    FUZZ_CHECK(i + 2 < encoded.size() && HexDigit(encoded[i + 1]) >= 0 && HexDigit(encoded[i + 2]) >= 0);
    decoded += static_cast<char>(HexDigit(encoded[i + 1]) * 16 + HexDigit(encoded[i + 2]));
    i += 2;
  }
  FUZZ_CHECK(decoded == sessionId);
}

void CheckUrl(std::string_view url) {
  const auto parts = SplitUrl(url);
  if (!parts) return;
  FUZZ_CHECK(parts->server + parts->path == url);
  FUZZ_CHECK(!parts->server.empty() && parts->server.back() == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckReply(text);
  const std::size_t nul = text.find('\0');
  CheckLoginBody(text.substr(0, nul), nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1));
  CheckSessionInfoBody(text);
  CheckSessionInfoUrl(text);
  CheckUrl(text);
  return 0;
}
