/*
 * Runs an HTTP or HTTPS server inside the test process that answers fixed routes and records the
 * requests it handles, and offers raw socket servers for tests below the HTTP level. A factory
 * fills an Impl, and the constructor registers the routes, binds a free loopback port and starts
 * the listening thread. Handlers run on other threads than the tests, so a mutex guards the
 * request list, and the counter and stop flag are atomic. The raw servers share one accept loop,
 * which hands each client to a callback that must close it.
 */
#include <httplib.h>

#include "tests/http/stub_server.h"

#include "common/win/winsock_session.h"
#include "tests/support/gzip_data.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>

namespace engb::test {

namespace {

constexpr char kHost[] = "127.0.0.1";

// Header names are compared without regard to case. The size check must come first, because
// std::equal reads as many characters from b as a has. The casts are needed because tolower is
// undefined for negative char values.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Built on the first call and kept for the life of the process, so the reference stays valid and
// threads may share it. The text ends with a whole line and so runs slightly over 200,000 bytes.
const std::string& GzippedText() {
  static const std::string text = [] {
    std::string s;
    for (int i = 0; s.size() < 200000; ++i) s += "gzip line " + std::to_string(i) + ": the quick brown fox\n";
    return s;
  }();
  return text;
}

// Makes 3 MiB of printable characters: the remainder 0 to 74 added to '0' (48) gives 48 to 122,
// which is '0' to 'z'. The fixed seed makes the content the same in each run.
const std::string& BigBody() {
  static const std::string body = [] {
    std::string s(3 * 1024 * 1024, '\0');
    unsigned x = 7;
    for (char& c : s) c = static_cast<char>('0' + (x = x * 1103515245u + 12345u) % 75);
    return s;
  }();
  return body;
}

bool RecordedRequest::Has(const std::string& name) const { return Count(name) > 0; }

int RecordedRequest::Count(const std::string& name) const {
  return static_cast<int>(std::count_if(headers.begin(), headers.end(),
                                        [&](const auto& h) { return SameName(h.first, name); }));
}

// Returns the first match. A missing header and an empty one both give an empty string; Has tells
// them apart.
std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (SameName(h.first, name)) return h.second;
  }
  return {};
}

struct StubServer::Impl {
  // Declared first and so destroyed last: Winsock must outlast the server that uses it.
  WinsockSession winsock;
  std::unique_ptr<httplib::Server> server;
  std::string scheme;
  // Stays below 1 unless binding succeeds, which is how tests detect a stub that did not start.
  int port = -1;
  std::thread thread;
  mutable std::mutex lock;
  std::vector<RecordedRequest> requests;
  std::atomic<int> streamed{0};
  std::atomic<bool> stopping{false};

  // Copies the request before taking the lock, so the lock is held only for the append.
  void Record(const httplib::Request& req) {
    RecordedRequest r{req.method, req.target, req.body, {}};
    for (const auto& h : req.headers) r.headers.emplace_back(h.first, h.second);
    std::lock_guard<std::mutex> guard(lock);
    requests.push_back(std::move(r));
  }

  // A handler that records the request (its body read) before it answers.
  template <typename Answer>
  httplib::Server::Handler Recorded(Answer answer) {
    // Recording comes first, so a request is already in the list when the client has its answer,
    // and a test can look at once.
    return [this, answer](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      answer(req, res);
    };
  }

  // Must run before the server listens. httplib takes the first pattern that matches, so the /auth
  // route has to be registered ahead of the general proxied.invalid one.
  void Routes() {
    httplib::Server& s = *server;
    // An idle connection is given up after one second, so a client that keeps one open does not
    // hold a worker for long.
    s.set_keep_alive_timeout(1);
    s.Get("/plain", Recorded([](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "identity");
      res.set_content(kPlainBody, "text/plain");
    }));
    s.Get("/gzip", Recorded([](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(Gzip(GzippedText()), "text/plain");
    }));
    s.Get("/redirect-to-plain", Recorded([](const httplib::Request&, httplib::Response& res) {
      // The redirect itself claims gzip and has a gzip body, unlike the page it leads to.
      res.set_header("Content-Encoding", "gzip");
      res.set_content(Gzip("moved"), "text/plain");
      res.set_header("Location", "/plain");
      res.status = 302;
    }));
    s.Get("/redirect-to-gzip", Recorded([](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/gzip");
    }));
    s.Get("/big", Recorded([](const httplib::Request&, httplib::Response& res) {
      res.set_content(BigBody(), "application/octet-stream");
    }));
    s.Get("/stream", Recorded([this](const httplib::Request&, httplib::Response& res) {
      // Has no regular end: returning false breaks off the response, either because the stub is
      // shutting down or because the client has gone.
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        if (stopping) return false;
        const std::string piece(512, 's');
        if (!sink.write(piece.data(), piece.size())) return false;
        // Counted only after a successful write, so the count never includes a piece that failed
        // to go out.
        ++streamed;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
      });
    }));
    const auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "application/octet-stream");
    };
    s.Post("/echo", Recorded(echo));
    s.Put("/echo", Recorded(echo));
    s.Delete("/echo", Recorded([](const httplib::Request&, httplib::Response& res) {
      res.set_content("deleted", "text/plain");
    }));
    s.Get(R"(http://proxied\.invalid/auth.*)", Recorded([](const httplib::Request& req, httplib::Response& res) {
      // Only the presence of the header is checked, so any credentials will do.
      if (!req.has_header("Proxy-Authorization")) {
        res.status = 407;
        res.set_header("Proxy-Authenticate", "Basic realm=\"stub\"");
        res.set_content("proxy authentication required", "text/plain");
        return;
      }
      res.set_content(kProxiedBody, "text/plain");
    }));
    s.Get(R"(http://proxied\.invalid/.*)", Recorded([](const httplib::Request&, httplib::Response& res) {
      res.set_content(kProxiedBody, "text/plain");
    }));
  }

  // Binding is done on the caller's thread, so the port is known when the constructor returns.
  // Without a port no thread is started.
  void Start() {
    Routes();
    port = server->bind_to_any_port(kHost);
    if (port > 0) thread = std::thread([this] { server->listen_after_bind(); });
  }
};

StubServer::StubServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->Start(); }

// The flag is set first so that a running /stream handler ends; then the listener stops and its
// thread is joined. After a failed bind there is no thread to join.
StubServer::~StubServer() {
  impl_->stopping = true;
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::unique_ptr<StubServer> StubServer::Http() {
  auto impl = std::make_unique<Impl>();
  impl->server = std::make_unique<httplib::Server>();
  impl->scheme = "http";
  return std::unique_ptr<StubServer>(new StubServer(std::move(impl)));
}

std::unique_ptr<StubServer> StubServer::Https(const Credential& identity) {
  auto impl = std::make_unique<Impl>();
  impl->server = std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get());
  impl->scheme = "https";
  return std::unique_ptr<StubServer>(new StubServer(std::move(impl)));
}

int StubServer::port() const { return impl_->port; }

std::string StubServer::Url() const { return impl_->scheme + "://localhost:" + std::to_string(impl_->port); }

// Returns a copy made under the lock, so the caller can go through it while further requests
// arrive.
std::vector<RecordedRequest> StubServer::Requests() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->requests;
}

void StubServer::ClearRequests() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->requests.clear();
}

int StubServer::StreamedPieces() const { return impl_->streamed.load(); }

namespace {

// Despite its name it only binds; a caller that wants connections has to call ::listen itself.
// Port 0 in the zeroed address lets the system choose, and getsockname reads the choice back. On
// failure *port is left as it was.
SOCKET Listen(int* port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    return INVALID_SOCKET;
  }
  *port = ntohs(address.sin_port);
  return s;
}

// Winsock for the helpers below, for the life of the test process.
void EnsureWinsock() { static WinsockSession session; }

}  // namespace

RawAcceptor::RawAcceptor(std::function<void(std::uintptr_t client)> serve) {
  EnsureWinsock();
  SOCKET s = Listen(&port_);
  // Stored before the check, so the destructor also closes a socket on which listen failed.
  listener_ = s;
  if (s == INVALID_SOCKET || ::listen(s, 8) != 0) return;
  thread_ = std::thread([this, s, serve = std::move(serve)] {
    while (!stopping_) {
      // Filled anew in each round, because select overwrites the set with its result.
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(s, &readable);
      // 50,000 microseconds: the loop wakes every 50 ms to look at stopping_, which a blocking
      // accept could not do.
      timeval tick{0, 50000};
      if (::select(0, &readable, nullptr, nullptr, &tick) <= 0) continue;
      SOCKET client = ::accept(s, nullptr, nullptr);
      // Runs on the accepting thread, so clients are served one after another and a slow callback
      // holds up the next one.
      if (client != INVALID_SOCKET) serve(client);
    }
  });
}

RawAcceptor::~RawAcceptor() {
  stopping_ = true;
  // The thread must be finished before the listener is closed, since its loop still uses that
  // socket.
  if (thread_.joinable()) thread_.join();
  if (listener_ != INVALID_SOCKET) ::closesocket(static_cast<SOCKET>(listener_));
}

DroppingServer::DroppingServer()
    : acceptor_([this](std::uintptr_t client) {
        // Counted before the close, so a client that notices the drop finds its attempt already
        // counted.
        ++accepted_;
        ::closesocket(static_cast<SOCKET>(client));
      }) {}

FirstBytesServer::FirstBytesServer()
    : acceptor_([this](std::uintptr_t client) {
        SOCKET socket = static_cast<SOCKET>(client);
        fd_set incoming;
        FD_ZERO(&incoming);
        FD_SET(socket, &incoming);
        // Waits at most 2 seconds for data and then reads once, up to 512 bytes. A client that
        // sends nothing is recorded as an empty string.
        timeval wait{2, 0};
        char buffer[512];
        int n = 0;
        if (::select(0, &incoming, nullptr, nullptr, &wait) > 0) n = ::recv(socket, buffer, sizeof buffer, 0);
        {
          // The inner block releases the lock before the socket is closed. The bytes are stored by
          // then, so they are there once the client sees the close.
          std::lock_guard<std::mutex> guard(lock_);
          received_.emplace_back(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        }
        ::closesocket(socket);
      }) {}

std::vector<std::string> FirstBytesServer::Received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

void FirstBytesServer::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  received_.clear();
}

// Lets the system pick a free port and releases it without ever listening on it. Returns 0 when no
// socket could be bound.
int UnusedPort() {
  EnsureWinsock();
  int port = 0;
  SOCKET s = Listen(&port);
  if (s != INVALID_SOCKET) ::closesocket(s);
  return port;
}

}  // namespace engb::test
