/*
 * Runs an HTTP server inside the test process that answers login and session-info requests from
 * tables in memory. A test fills in accounts and statuses, points its client at BaseUrl() and
 * afterwards reads back the recorded requests. Login issues the ids that SessionInfo then demands,
 * until ExpireWebSessions drops them. Requests are served away from the test's own thread, so the
 * tables, shared by both sides, are reached under one mutex in Impl.
 */
#include <httplib.h>

#include "tests/tray_remote/web_api_stub.h"

#include "common/win/winsock_session.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <thread>

namespace engb::test {

namespace {

constexpr char kHost[] = "127.0.0.1";
constexpr char kLoginMethod[] = "utils/login/1";
constexpr char kSessionInfoMethod[] = "isllight/session/info/1";

// The string members of a JSON object body; empty when it is not one.
std::map<std::string, std::string> StringMembers(const std::string& body) {
  std::map<std::string, std::string> members;
  rapidjson::Document doc;
  doc.Parse(body.c_str(), body.size());
  if (doc.HasParseError() || !doc.IsObject()) return members;
  for (const auto& m : doc.GetObject()) {
    // Members of other types are skipped and so count as missing: with a live session,
    // {"databaseId": 8842, "rights": "show"} gets the bad-input reply because the id is a number.
    if (m.value.IsString()) {
      members[std::string(m.name.GetString(), m.name.GetStringLength())] =
          std::string(m.value.GetString(), m.value.GetStringLength());
    }
  }
  return members;
}

// {"method":...,"response":{"result":{"code":...,"description":...},"data":{...}}}
std::string Reply(const std::string& method, const char* code, const std::string& description,
                  const std::map<std::string, std::string>& data) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> w(text);
  w.StartObject();
  w.Key("method");
  w.String(method);
  w.Key("response");
  w.StartObject();
  w.Key("result");
  w.StartObject();
  w.Key("code");
  w.String(code);
  w.Key("description");
  w.String(description);
  w.EndObject();
  // The error replies pass an empty map and so have no "data" member at all, rather than an empty
  // object.
  if (!data.empty()) {
    w.Key("data");
    w.StartObject();
    for (const auto& [key, value] : data) {
      w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
      w.String(value);
    }
    w.EndObject();
  }
  w.EndObject();
  w.EndObject();
  return text.GetString();
}

}  // namespace

struct WebApiStub::Impl {
  // Declared first so that it is constructed before the server and destroyed after it.
  WinsockSession winsock;
  httplib::Server server;
  std::string prefix;
  int port = -1;
  std::thread thread;

  // Guards the containers below. Serve holds it for the whole request, so Login and SessionInfo
  // run under it and must not lock it again: std::mutex is not recursive.
  mutable std::mutex lock;
  std::map<std::string, std::string> accounts;
  std::map<std::string, std::string> statuses;
  std::set<std::string> liveSessions;
  // Only grows, while liveSessions can be cleared: an expired id stays listed here.
  std::vector<std::string> issued;
  std::vector<Request> requests;

  std::string Login(const std::string& body) {
    const auto members = StringMembers(body);
    const auto user = members.find("user"), pwd = members.find("pwd");
    if (user == members.end() || pwd == members.end()) return Reply(kLoginMethod, kCodeBadRequest, "bad input", {});
    const auto account = accounts.find(user->second);
    // An unknown user and a wrong password get the same reply, so a client cannot tell them apart.
    if (account == accounts.end() || account->second != pwd->second) {
      return Reply(kLoginMethod, kCodeLoginFailed, "Wrong username or password", {});
    }
    // Numbered by the ids issued, not by those still live, so a login after ExpireWebSessions gets
    // a new id. On port 50123 the first two are "ws1-50123" and "ws2-50123".
    const std::string sid = "ws" + std::to_string(issued.size() + 1) + "-" + std::to_string(port);
    issued.push_back(sid);
    liveSessions.insert(sid);
    return Reply(kLoginMethod, "OK", "", {{"sid", sid}, {"user", user->second}});
  }

  std::string SessionInfo(const std::string& sid, const std::string& body) {
    // The session is checked before the body, so an expired id with a malformed body is still
    // answered with kCodeSessionExpired. A request without "hs" arrives here with an empty id,
    // which Login never issues.
    if (liveSessions.count(sid) == 0) return Reply(kSessionInfoMethod, kCodeSessionExpired, "Log in first", {});
    const auto members = StringMembers(body);
    const auto id = members.find("databaseId");
    const auto rights = members.find("rights");
    if (id == members.end() || rights == members.end() || rights->second != "show") {
      return Reply(kSessionInfoMethod, kCodeBadRequest, "bad input", {});
    }
    const auto status = statuses.find(id->second);
    if (status == statuses.end()) return Reply(kSessionInfoMethod, kCodeNotFound, "No such session", {});
    return Reply(kSessionInfoMethod, "OK", "", {{"databaseId", id->second}, {"status", status->second}});
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    Request r{req.target, {}, req.body};
    // emplace keeps the first value when a field is repeated.
    for (const auto& [key, value] : req.params) r.query.emplace(key, value);
    std::lock_guard<std::mutex> guard(lock);
    // The copy is stored before the lookups below, because query["he"] and query["hs"] add an
    // empty entry when the field is missing. Recorded later, a request could show fields the
    // client never sent.
    requests.push_back(r);
    const auto method = r.query.find("method");
    std::string reply;
    // The lookup of "he" may insert into the map, but the iterator found above stays valid:
    // std::map insertions do not invalidate iterators.
    if (r.query["he"] != "JSON1" || method == r.query.end()) {
      reply = Reply("", kCodeBadRequest, "method and he are required", {});
    } else if (method->second == kLoginMethod) {
      reply = Login(r.body);
    } else if (method->second == kSessionInfoMethod) {
      reply = SessionInfo(r.query["hs"], r.body);
    } else {
      reply = Reply(method->second, kCodeBadRequest, "unknown method", {});
    }
    res.set_content(reply, "application/json");
  }
};

WebApiStub::WebApiStub(std::string prefix) : impl_(std::make_unique<Impl>()) {
  impl_->prefix = std::move(prefix);
  impl_->server.set_keep_alive_timeout(2);
  impl_->server.Post(impl_->prefix, [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Serve(req, res);
  });
  // Binding here, not on the thread, makes the port known before the constructor returns. It is
  // also set before the thread starts, so the request handlers can read it.
  impl_->port = impl_->server.bind_to_any_port(kHost);
  // After a failed bind no thread exists and port() is not positive. The destructor copes with
  // this through its joinable() check.
  if (impl_->port <= 0) return;
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // The server ignores a stop that comes before it runs: wait for it.
  for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

WebApiStub::~WebApiStub() {
  // Stopping makes listen_after_bind return, which lets the join finish. The join must come before
  // Impl is destroyed, since the thread and the request handler use it, and destroying a joinable
  // std::thread would end the process.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int WebApiStub::port() const { return impl_->port; }

std::string WebApiStub::BaseUrl() const {
  return std::string("http://") + kHost + ":" + std::to_string(impl_->port) + impl_->prefix;
}

void WebApiStub::AddAccount(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->accounts[user] = password;
}

void WebApiStub::SetSessionStatus(const std::string& databaseId, const std::string& status) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->statuses[databaseId] = status;
}

void WebApiStub::ExpireWebSessions() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  // Accounts and statuses stay, so a client can log in again at once and get a working id.
  impl_->liveSessions.clear();
}

std::vector<WebApiStub::Request> WebApiStub::Requests() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->requests;
}

std::vector<WebApiStub::Request> WebApiStub::Requests(const std::string& method) const {
  std::vector<Request> found;
  // Requests() takes the lock and returns a copy, so the filtering runs without it. Locking here
  // as well would lock the same mutex twice.
  for (const Request& r : Requests()) {
    const auto m = r.query.find("method");
    if (m != r.query.end() && m->second == method) found.push_back(r);
  }
  return found;
}

std::vector<std::string> WebApiStub::IssuedSessionIds() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->issued;
}

}  // namespace engb::test
