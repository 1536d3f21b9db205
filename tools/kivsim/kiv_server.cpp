/*
 * Answers the requests that the service sends to Kiv. The constructor registers the handlers, and
 * Start then opens the port. Each handler starts a JournalRecord, fills in what it learns, appends
 * it to the journal and only then sets the response. Secured requests pass through the session
 * twice, to open the command and to seal the reply, with the reply table consulted in between.
 */
#include <httplib.h>

#include "tools/kivsim/kiv_server.h"

#include "tools/kivsim/core/auth_texts.h"
#include "tools/kivsim/core/control_api.h"
#include "tools/kivsim/core/journal_line.h"
#include "tools/kivsim/core/plain_command.h"
#include "tools/kivsim/core/wire_texts.h"

#include <ctime>

namespace engb::kivsim {

namespace {

constexpr char kJson[] = "application/json";

JournalRecord Record(const httplib::Request& request) {
  JournalRecord record;
  record.time = static_cast<std::int64_t>(std::time(nullptr));
  record.path = request.path;
  return record;
}

// {"success": false,"error":"<why>"}, in the clear.
std::string Refusal(const std::string& why) {
  // The text from ErrorJson starts with its own brace; substr(1) drops it so that the success
  // member can go in front.
  std::string text = ErrorJson(why);
  return std::string("{\"") + kMemberSuccess + "\": false," + text.substr(1);
}

}  // namespace

// The session, journal and worker are kept by reference and must outlive the server. The handlers
// capture this and use the members, which are all initialized before Routes runs.
KivServer::KivServer(KivSession& session, JournalFile& journal, ReloginWorker& relogin, ReplyTable replies,
                     bool loginOnRelogin, bool journalPasswords)
    : session_(session),
      journal_(journal),
      relogin_(relogin),
      replies_(std::move(replies)),
      loginOnRelogin_(loginOnRelogin),
      journalPasswords_(journalPasswords) {
  Routes();
}

void KivServer::SetReplies(ReplyTable replies) {
  std::lock_guard<std::mutex> guard(repliesLock_);
  replies_ = std::move(replies);
}

// Returns a copy made under the lock, so SetReplies can swap the table while a handler still uses
// the text.
std::string KivServer::ReplyFor(const std::optional<std::string>& command) const {
  std::lock_guard<std::mutex> guard(repliesLock_);
  return replies_.ReplyFor(command);
}

void KivServer::Routes() {
  httplib::Server& server = http_.routes();

  server.Post(kAuthPath, [this](const httplib::Request& request, httplib::Response& response) {
    JournalRecord record = Record(request);
    record.plain = request.body;
    record.command = AuthOp(request.body);
    // A body without an op leaves the optional empty, which compares unequal, so it takes the
    // refusal branch.
    const bool relogin = record.command == std::string(kOpRelogin);
    if (relogin) {
      record.reply = kSuccessReply;
    } else {
      record.reply = kFailureReply;
      record.error = record.command ? "unknown op" : "not an authentication request";
    }
    journal_.Append(record);
    response.set_content(*record.reply, kJson);
    // The login is left to the worker; done here, it would hold back this answer until it
    // finished.
    if (relogin && loginOnRelogin_) relogin_.Request();
  });

  server.Post(kSecuredPath, [this](const httplib::Request& request, httplib::Response& response) {
    JournalRecord record = Record(request);
    std::string error;
    // Waits while a login is under way, so a command that arrives in the middle of one is opened
    // with the new session.
    const auto plain = session_.Open(request.body, &error);
    if (!plain) {
      record.error = "cannot open the envelope: " + error;
      journal_.Append(record);
      response.status = 400;
      response.set_content(Refusal(*record.error), kJson);
      return;
    }
    record.plain = journalPasswords_ ? *plain : WithoutPasswords(*plain);
    // The name and the reply come from the full text; the password filter affects only the
    // journal.
    record.command = CommandName(*plain);
    const std::string reply = ReplyFor(record.command);
    // The session may have ended since Open, for instance by a logout, and sealing then fails. The
    // journal line in that case has the command and an error but no reply.
    const auto sealed = session_.Seal(reply, &error);
    if (!sealed) {
      record.error = "cannot seal the reply: " + error;
      journal_.Append(record);
      response.status = 500;
      response.set_content(Refusal(*record.error), kJson);
      return;
    }
    record.reply = reply;
    journal_.Append(record);
    response.set_content(*sealed, kJson);
  });

  // Anything else is journaled and refused.
  const auto unknown = [this](const httplib::Request& request, httplib::Response& response) {
    JournalRecord record = Record(request);
    record.plain = request.body;
    record.error = "unknown path " + request.method + " " + request.path;
    journal_.Append(record);
    response.status = 404;
    response.set_content(Refusal(*record.error), kJson);
  };
  // httplib tries the routes in the order they were added, so these patterns must come after the
  // two real paths. A GET of /auth ends up here too, because only POST is registered for it.
  server.Get(".*", unknown);
  server.Post(".*", unknown);
  server.Put(".*", unknown);
  server.Delete(".*", unknown);
}

}  // namespace engb::kivsim
