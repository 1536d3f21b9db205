// A stand-in of the remote-support web API for tests: a local HTTP server
// (cpp-httplib on a thread of the test process, 127.0.0.1) that answers the
// two methods the tray uses, the way the service does:
//
//   POST <prefix>?method=utils/login/1&he=JSON1&heo=JSON1
//        body {"user": ..., "pwd": ...}; a known account with its password
//        gets code "OK" and a new web session id ("sid"), anything else a
//        code of its own and no id
//   POST <prefix>?method=isllight/session/info/1&hs=<sid>&he=JSON1&heo=JSON1
//        body {"databaseId": ..., "rights": "show"}; with a live web session
//        id the session's "status", otherwise an error without one
//
// Replies are compact JSON. Every request is recorded (target, query fields
// and body) before it is answered.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace engb::test {

class WebApiStub {
 public:
  // Error codes of the replies.
  static constexpr char kCodeLoginFailed[] = "LOGIN_FAILED";
  static constexpr char kCodeSessionExpired[] = "WEB_SESSION_INVALID";
  static constexpr char kCodeNotFound[] = "NOT_FOUND";
  static constexpr char kCodeBadRequest[] = "INVALID_INPUT";

  // prefix: the path the API answers on, such as "/api/v1/".
  explicit WebApiStub(std::string prefix = "/api/v1/");
  ~WebApiStub();
  WebApiStub(const WebApiStub&) = delete;
  WebApiStub& operator=(const WebApiStub&) = delete;

  int port() const;
  // "http://127.0.0.1:<port><prefix>"
  std::string BaseUrl() const;

  void AddAccount(const std::string& user, const std::string& password);
  // The status a session-info request for this database id answers.
  void SetSessionStatus(const std::string& databaseId, const std::string& status);
  // Every web session id handed out so far stops being valid.
  void ExpireWebSessions();

  struct Request {
    std::string target;
    std::map<std::string, std::string> query;  // decoded query fields
    std::string body;
  };
  std::vector<Request> Requests() const;
  // The requests of one method ("utils/login/1", "isllight/session/info/1").
  std::vector<Request> Requests(const std::string& method) const;
  // Web session ids handed out, in order.
  std::vector<std::string> IssuedSessionIds() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engb::test
