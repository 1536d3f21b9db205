/*
 * Writes and reads the small JSON bodies of the control interface. Where a body has both a writer
 * and a reader here, the two share a member-name constant, so they cannot drift apart. The readers
 * return an empty optional for input they cannot use, except ErrorMessage, which falls back to the
 * body itself.
 */
#include "tools/kivsim/core/control_api.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engb::kivsim {

namespace {

constexpr char kPortFormMember[] = "port_form";
constexpr char kPubkeyMember[] = "pubkey";
constexpr char kLoginMember[] = "login";
constexpr char kErrorMember[] = "error";

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The explicit length lets a view without a terminating null through; the writer escapes the
// value.
void Text(Writer& w, const char* key, std::string_view value) {
  w.Key(key);
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

}  // namespace

std::string StatusText(const StatusInfo& status) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  w.Key("logged_in");
  w.Bool(status.loggedIn);
  Text(w, "hx_agent_id", status.agentId);
  w.Key("kiv_port");
  w.Uint(status.kivPort);
  w.Key("service_port");
  w.Uint(status.servicePort);
  w.Key("logins");
  w.Uint(status.logins);
  w.Key("requests");
  w.Uint(status.requests);
  w.Key("login_on_relogin");
  w.Bool(status.loginOnRelogin);
  Text(w, "last_login_error", status.lastLoginError);
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string LoginOptionsJson(const LoginOptions& options) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  Text(w, kPortFormMember, PortFormName(options.portForm));
  w.Key(kPubkeyMember);
  w.Bool(options.sendPublicKey);
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<LoginOptions> LoginOptionsFromJson(std::string_view body, std::string* error) {
  LoginOptions options;
  // A blank body must be caught before parsing, because RapidJSON reports an empty document as a
  // parse error. It yields the defaults of LoginOptions.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return options;
  rapidjson::Document document;
  document.Parse(body.data(), body.size());
  if (document.HasParseError() || !document.IsObject()) {
    *error = "the login options are not a JSON object";
    return std::nullopt;
  }
  const auto form = document.FindMember(kPortFormMember);
  // An absent member keeps its default and unknown members are ignored: {"pubkey":false} changes
  // sendPublicKey and leaves portForm alone.
  if (form != document.MemberEnd()) {
    // A value that is not a string becomes nullopt without reaching ParsePortForm, so it gets the
    // same message as an unknown form name.
    const auto parsed = form->value.IsString()
                            ? ParsePortForm(std::string_view(form->value.GetString(), form->value.GetStringLength()))
                            : std::nullopt;
    if (!parsed) {
      *error = "port_form must be \"number\", \"text\" or \"none\"";
      return std::nullopt;
    }
    options.portForm = *parsed;
  }
  const auto pubkey = document.FindMember(kPubkeyMember);
  if (pubkey != document.MemberEnd()) {
    if (!pubkey->value.IsBool()) {
      *error = "pubkey must be true or false";
      return std::nullopt;
    }
    options.sendPublicKey = pubkey->value.GetBool();
  }
  return options;
}

std::string ReloginModeJson(bool login) {
  // Plain concatenation is enough because a fixed name and a bool need no escaping; the result is
  // {"login":true} or {"login":false}.
  return std::string("{\"") + kLoginMember + "\":" + (login ? "true" : "false") + "}";
}

// There is no default here, unlike in LoginOptionsFromJson: a blank body, a missing member, 1 or
// "true" all give nothing.
std::optional<bool> ReloginModeFromJson(std::string_view body) {
  rapidjson::Document document;
  document.Parse(body.data(), body.size());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  const auto login = document.FindMember(kLoginMember);
  if (login == document.MemberEnd() || !login->value.IsBool()) return std::nullopt;
  return login->value.GetBool();
}

std::string ErrorJson(std::string_view message) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  Text(w, kErrorMember, message);
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Accepts any body, so a caller always has text to show: {"error":"x"} gives x, while plain text
// or an object without a string "error" comes back unchanged.
std::string ErrorMessage(std::string_view body) {
  rapidjson::Document document;
  document.Parse(body.data(), body.size());
  if (!document.HasParseError() && document.IsObject()) {
    const auto error = document.FindMember(kErrorMember);
    if (error != document.MemberEnd() && error->value.IsString()) {
      return std::string(error->value.GetString(), error->value.GetStringLength());
    }
  }
  return std::string(body);
}

}  // namespace engb::kivsim
