// Local HTTP and HTTPS servers for the HTTP client's tests (cpp-httplib on
// a thread of the test process, bound to 127.0.0.1), and a TLS "server" that
// accepts connections and drops them at once.
//
// Every stub answers the same paths:
//   GET  /plain               kPlainBody, "Content-Encoding: identity"
//   GET  /gzip                GzippedText() gzip-encoded
//   GET  /redirect-to-plain   302 to /plain, itself marked gzip
//   GET  /redirect-to-gzip    302 to /gzip, without an encoding
//   GET  /big                 BigBody(), not encoded
//   GET  /stream              endless chunked body until the client leaves
//   POST, PUT /echo           the request body back
//   DELETE /echo              "deleted"
//   GET  http://proxied.invalid/...   what a proxy receives: kProxiedBody
//   GET  http://proxied.invalid/auth...  the same, but 407 with a Basic
//                             challenge while the request has no
//                             Proxy-Authorization header
// and records every request (with its body) before answering it.
#pragma once

#include "tests/http/test_pki.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engb::test {

inline constexpr char kPlainBody[] = "plain text, sent as it is";
inline constexpr char kProxiedBody[] = "answered by the proxy";
const std::string& GzippedText();  // about 200 KB of text
const std::string& BigBody();      // 3 MB

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // Whether the header is present, and its (first) value; names compare
  // without regard to case.
  bool Has(const std::string& name) const;
  std::string Header(const std::string& name) const;
  int Count(const std::string& name) const;
};

class StubServer {
 public:
  static std::unique_ptr<StubServer> Http();
  static std::unique_ptr<StubServer> Https(const Credential& identity);
  ~StubServer();

  int port() const;
  // "http://localhost:<port>" or "https://localhost:<port>".
  std::string Url() const;
  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();
  // Pieces of /stream sent so far.
  int StreamedPieces() const;

  struct Impl;

 private:
  explicit StubServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Listens on a free port of 127.0.0.1 and hands each accepted connection to
// `serve` on its own thread; `serve` closes the socket it is given.
class RawAcceptor {
 public:
  explicit RawAcceptor(std::function<void(std::uintptr_t client)> serve);
  ~RawAcceptor();
  RawAcceptor(const RawAcceptor&) = delete;
  RawAcceptor& operator=(const RawAcceptor&) = delete;
  int port() const { return port_; }

 private:
  std::uintptr_t listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Accepts TCP connections on 127.0.0.1 and closes each at once, counting them.
class DroppingServer {
 public:
  DroppingServer();
  int port() const { return acceptor_.port(); }
  int accepted() const { return accepted_.load(); }

 private:
  std::atomic<int> accepted_{0};
  RawAcceptor acceptor_;  // last: stops before the members it uses go
};

// Accepts TCP connections on 127.0.0.1 and keeps what each one sends first
// (one read of up to 512 bytes, waiting at most 2 seconds), then closes it.
class FirstBytesServer {
 public:
  FirstBytesServer();
  int port() const { return acceptor_.port(); }
  std::vector<std::string> Received() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::string> received_;
  RawAcceptor acceptor_;  // last: stops before the members it uses go
};

// A port on 127.0.0.1 where nothing listens.
int UnusedPort();

}  // namespace engb::test
