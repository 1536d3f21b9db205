/*
 * Binds the control paths to the session, the Kiv server and the journal. A handler that runs
 * before routing turns browser requests away; the others parse the body, act and answer in JSON,
 * and input that fails to parse or check is answered before anything is changed. Login, logout and
 * send pass on the session's outcome, the replies and relogin handlers change the Kiv server, and
 * status only reads. The handlers capture this, so the object must stay in place while the server
 * runs.
 */
#include <httplib.h>

#include "tools/kivsim/control_server.h"

#include "bridge/channel/core/browser_guard.h"
#include "tools/kivsim/core/command_check.h"
#include "tools/kivsim/core/control_api.h"
#include "tools/kivsim/core/plain_command.h"
#include "tools/kivsim/core/reply_table.h"
#include "tools/kivsim/core/wire_texts.h"

namespace engb::kivsim {

namespace {

constexpr char kJson[] = "application/json";

// The request's header part as it came on the wire (near enough for the
// browser-request rule, which reads only header names and values).
std::string HeaderPart(const httplib::Request& request) {
  std::string part = request.method + " " + request.path + " HTTP/1.1\r\n";
  for (const auto& header : request.headers) part += header.first + ": " + header.second + "\r\n";
  return part + "\r\n";
}

void Fail(httplib::Response& response, int status, const std::string& why) {
  response.status = status;
  response.set_content(ErrorJson(why), kJson);
}

void Answer(httplib::Response& response, const KivSession::Outcome& outcome) {
  if (outcome.ok) {
    // The status is left unset, which httplib sends as 200, the one value the client takes for
    // success.
    response.set_content(outcome.text, kJson);
  } else {
    Fail(response, kStatusNotDone, outcome.text);
  }
}

}  // namespace

// Session, Kiv server and journal are kept as references and must outlive this object. http_ is
// the last member, so it is destroyed before the members its handlers use.
ControlServer::ControlServer(KivSession& session, KivServer& kiv, const JournalFile& journal, Ports ports,
                             std::function<void()> quit)
    : session_(session), kiv_(kiv), journal_(journal), ports_(ports), quit_(std::move(quit)) {
  Routes();
}

void ControlServer::Routes() {
  httplib::Server& server = http_.routes();

  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    // port_ is still 0 when this handler is registered. Start sets it before the server starts,
    // and the lambda reads it through this on each request.
    if (!channel::IsBrowserRequest(HeaderPart(request), port_)) return httplib::Server::HandlerResponse::Unhandled;
    Fail(response, kStatusForbidden, "requests from web pages are refused");
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Get(kControlStatus, [this](const httplib::Request&, httplib::Response& response) {
    // Taken once, so the session's fields in the answer come from one call. The journal count and
    // the relogin setting are read separately and may be slightly newer.
    const KivSession::State state = session_.state();
    StatusInfo status;
    status.loggedIn = state.loggedIn;
    status.agentId = state.agentId;
    status.kivPort = ports_.kiv;
    status.servicePort = ports_.service;
    status.logins = state.logins;
    status.requests = journal_.lines();
    status.loginOnRelogin = kiv_.loginOnRelogin();
    status.lastLoginError = state.lastLoginError;
    response.set_content(StatusText(status), kJson);
  });

  server.Post(kControlLogin, [this](const httplib::Request& request, httplib::Response& response) {
    std::string error;
    const auto options = LoginOptionsFromJson(request.body, &error);
    if (!options) return Fail(response, kStatusBadInput, error);
    Answer(response, session_.Login(*options));
  });

  server.Post(kControlLogout, [this](const httplib::Request&, httplib::Response& response) {
    Answer(response, session_.Logout());
  });

  server.Post(kControlSend, [this](const httplib::Request& request, httplib::Response& response) {
    const bool asIs = request.get_param_value(kAsIsParameter) == "1";
    std::string plain = request.body;
    if (!asIs) {
      const auto problems = CheckCommand(request.body);
      if (!problems.empty()) {
        std::string why;
        // Problems are joined into one message: "a" and "b" give "a; b".
        for (const auto& problem : problems) why += (why.empty() ? "" : "; ") + problem;
        return Fail(response, kStatusBadInput, why + " (send it with as_is=1 to send it anyway)");
      }
      // The dereference relies on CheckCommand having reported a problem for any body that
      // CompactJson cannot parse. With as_is=1 neither runs, and the body goes to the session byte
      // for byte.
      plain = *CompactJson(request.body);
    }
    Answer(response, session_.Send(plain));
  });

  server.Post(kControlReplies, [this](const httplib::Request& request, httplib::Response& response) {
    std::string error;
    auto table = ReplyTable::FromJson(request.body, &error);
    if (!table) return Fail(response, kStatusBadInput, error);
    // Reached only with a completely parsed table, so a bad body leaves the current replies in
    // force.
    kiv_.SetReplies(std::move(*table));
    response.set_content(kSuccessReply, kJson);
  });

  server.Post(kControlReloginMode, [this](const httplib::Request& request, httplib::Response& response) {
    const auto login = ReloginModeFromJson(request.body);
    // This tests whether a value was found, not the value itself: {"login": false} passes and
    // switches the mode off.
    if (!login) return Fail(response, kStatusBadInput, "the body must be {\"login\": true} or {\"login\": false}");
    kiv_.SetLoginOnRelogin(*login);
    response.set_content(kSuccessReply, kJson);
  });

  server.Post(kControlQuit, [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(kSuccessReply, kJson);
    // set_content only stores the body, and httplib sends it after the handler returns. quit_
    // therefore has to return before the client can get its answer.
    quit_();
  });
}

}  // namespace engb::kivsim
