// The control interface of a running kivsim: HTTP on 127.0.0.1 at the
// control port, one request per action. Success is status 200 with the
// action's text (for login, logout and send: the service's plain reply);
// failure is another status with {"error":"<why>"}. Requests that carry
// browser headers ("Origin", "Sec-Fetch-Site", a non-loopback "Host") are
// refused.
//
//   GET  /status         kivsim's state (StatusText)
//   POST /login          log in to the service; body: LoginOptionsJson or empty
//   POST /logout         log out
//   POST /send[?as_is=1] send the body, a plain command text, secured
//   POST /replies        replace the replies table; body: a replies file
//   POST /relogin-mode   {"login": true|false}: whether a re-login request
//                        from the service makes kivsim log in again
//   POST /quit           stop serving and end the process
#pragma once

#include "tools/kivsim/core/auth_texts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engb::kivsim {

inline constexpr char kControlStatus[] = "/status";
inline constexpr char kControlLogin[] = "/login";
inline constexpr char kControlLogout[] = "/logout";
inline constexpr char kControlSend[] = "/send";
inline constexpr char kControlReplies[] = "/replies";
inline constexpr char kControlReloginMode[] = "/relogin-mode";
inline constexpr char kControlQuit[] = "/quit";
inline constexpr char kAsIsParameter[] = "as_is";

// HTTP statuses of failed control requests.
inline constexpr int kStatusBadInput = 400;   // the request itself is wrong
inline constexpr int kStatusForbidden = 403;  // a request that a web page made a browser send
inline constexpr int kStatusNotDone = 502;    // the exchange with the service failed

struct StatusInfo {
  bool loggedIn = false;
  std::string agentId;
  std::uint16_t kivPort = 0;
  std::uint16_t servicePort = 0;
  unsigned logins = 0;         // successful logins so far (re-logins included)
  unsigned requests = 0;       // requests received by Kiv's server
  bool loginOnRelogin = true;
  std::string lastLoginError;  // empty after a successful login
};

std::string StatusText(const StatusInfo& status);

// {"port_form":"number|text|none","pubkey":true|false}; an empty body gives
// the defaults. Nothing, with *error set, for anything else.
std::string LoginOptionsJson(const LoginOptions& options);
std::optional<LoginOptions> LoginOptionsFromJson(std::string_view body, std::string* error);

// {"login":true|false}
std::string ReloginModeJson(bool login);
std::optional<bool> ReloginModeFromJson(std::string_view body);

// {"error":"<message>"}, and the message back (the body itself when it is
// not such an object).
std::string ErrorJson(std::string_view message);
std::string ErrorMessage(std::string_view body);

}  // namespace engb::kivsim
