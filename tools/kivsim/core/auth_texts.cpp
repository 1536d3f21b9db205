/*
 * Writes the login and logout bodies and reads the login reply and the operation of an
 * authentication request. The readers check that a member exists and has the right type before
 * taking its value, and return nothing when a required one fails. No state is kept between calls,
 * and results are copied out of the parsed document, so they stay valid after it is gone.
 */
#include "tools/kivsim/core/auth_texts.h"

#include "tools/kivsim/core/wire_texts.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace engb::kivsim {

namespace {

constexpr char kPortNumber[] = "number";
constexpr char kPortText[] = "text";
constexpr char kPortAbsent[] = "none";

}  // namespace

// The match is exact and case-sensitive: "text" gives Text, "Text" gives nothing.
std::optional<PortForm> ParsePortForm(std::string_view text) {
  if (text == kPortNumber) return PortForm::Number;
  if (text == kPortText) return PortForm::Text;
  if (text == kPortAbsent) return PortForm::Absent;
  return std::nullopt;
}

const char* PortFormName(PortForm form) {
  switch (form) {
    case PortForm::Number:
      return kPortNumber;
    case PortForm::Text:
      return kPortText;
    case PortForm::Absent:
      break;
  }
  // Absent shares this return with any value outside the enumeration, so the result is never null.
  return kPortAbsent;
}

std::string LoginBody(std::string_view publicKey, std::uint16_t kivPort, const LoginOptions& options) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key(kMemberOp);
  writer.String(kOpLogin);
  if (options.sendPublicKey) {
    writer.Key(kMemberPubkey);
    // The length is passed because a string_view need not end in a null character. The writer
    // escapes quotes and backslashes in the key.
    writer.String(publicKey.data(), static_cast<rapidjson::SizeType>(publicKey.size()));
  }
  // Port 8080 is written as 8080 for Number and as "8080" for Text; for Absent the member is left
  // out.
  if (options.portForm == PortForm::Number) {
    writer.Key(kMemberKivPort);
    writer.Uint(kivPort);
  } else if (options.portForm == PortForm::Text) {
    writer.Key(kMemberKivPort);
    writer.String(std::to_string(kivPort).c_str());
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The constants are inserted without escaping, so neither may contain a quote or a backslash.
std::string LogoutBody() { return std::string("{\"") + kMemberOp + "\":\"" + kOpLogout + "\"}"; }

std::optional<LoginReply> ParseLoginReply(std::string_view text, std::string* error) {
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError() || !document.IsObject()) {
    if (error != nullptr) *error = "the login reply is not a JSON object";
    return std::nullopt;
  }
  const auto success = document.FindMember(kMemberSuccess);
  // Only the JSON value true passes: 1, "true" and a missing member are refused just like false.
  // IsBool has to come first, since GetBool requires a boolean.
  if (success == document.MemberEnd() || !success->value.IsBool() || !success->value.GetBool()) {
    if (error != nullptr) *error = "the login reply does not say success";
    return std::nullopt;
  }
  const auto key = document.FindMember(kMemberPubkey);
  // Presence and type are checked, not content, so an empty string passes as a key.
  if (key == document.MemberEnd() || !key->value.IsString()) {
    if (error != nullptr) *error = "the login reply carries no public key";
    return std::nullopt;
  }
  LoginReply reply;
  reply.publicKey.assign(key->value.GetString(), key->value.GetStringLength());
  const auto agent = document.FindMember(kMemberAgentId);
  // Optional, unlike the key: a missing or non-string id leaves agentId empty and the reply still
  // counts.
  if (agent != document.MemberEnd() && agent->value.IsString()) {
    reply.agentId.assign(agent->value.GetString(), agent->value.GetStringLength());
  }
  return reply;
}

std::optional<std::string> AuthOp(std::string_view body) {
  rapidjson::Document document;
  document.Parse(body.data(), body.size());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  const auto op = document.FindMember(kMemberOp);
  if (op == document.MemberEnd() || !op->value.IsString()) return std::nullopt;
  // The operation is returned as it stands, known or not; telling them apart is left to the
  // caller.
  return std::string(op->value.GetString(), op->value.GetStringLength());
}

}  // namespace engb::kivsim
