#include <httplib.h>

#include "tests/tray_proxy/pac_server.h"

#include "common/win/winsock_session.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace engb::test {

namespace {

constexpr char kHost[] = "127.0.0.1";
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kSlowPiece = 16;

// Two fields change meaning with the kind, so code that reads them has to look at kind first.
struct Route {
  enum class Kind { Body, Chunked, Slow, Redirect, Held } kind = Kind::Body;
  std::string body;  // the location of a redirect
  int status = 200;  // the pause of a slow answer, in milliseconds
};

}  // namespace

struct PacServer::Impl {
  // Declared first so that Winsock is started before the server is built and closed only after it
  // is gone.
  WinsockSession winsock;
  httplib::Server server;
  // Stays -1 if binding fails, which listening() reports as false.
  int port = -1;
  std::thread thread;
  // Guards routes, targets, held and released.
  mutable std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, Route> routes;
  std::vector<std::string> targets;
  bool held = false;
  bool released = false;

  bool Stopping() {
    std::lock_guard<std::mutex> guard(lock);
    return released;
  }

  // Runs on the server's threads. The lock is held only to record the request and copy the route;
  // keeping it longer would block the test's own calls, and the held case, which takes it again,
  // would deadlock.
  void Answer(const httplib::Request& req, httplib::Response& res) {
    Route route;
    {
      std::lock_guard<std::mutex> guard(lock);
      // Recorded before the lookup, so requests answered with 404 are listed too. The target
      // includes a query string, while routes are matched by the path without it.
      targets.push_back(req.target);
      const auto found = routes.find(req.path);
      if (found == routes.end()) {
        res.status = 404;
        res.set_content("not here", "text/plain");
        return;
      }
      route = found->second;
    }
    switch (route.kind) {
      case Route::Kind::Body:
        res.status = route.status;
        res.set_content(route.body, "application/x-ns-proxy-autoconfig");
        break;
      case Route::Kind::Chunked: {
        // The provider is called after this function has returned, when route no longer exists, so
        // it shares ownership of the body.
        auto body = std::make_shared<std::string>(route.body);
        res.set_chunked_content_provider("application/x-ns-proxy-autoconfig",
                                         [body](size_t offset, httplib::DataSink& sink) {
                                           if (offset >= body->size()) {
                                             sink.done();
                                             return true;
                                           }
                                           // A body of 65537 bytes goes out as 65536 and then 1;
                                           // the next call finds the offset at the end and
                                           // finishes.
                                           const size_t size = std::min(kChunk, body->size() - offset);
                                           return sink.write(body->data() + offset, size);
                                         });
        break;
      }
      case Route::Kind::Slow: {
        auto body = std::make_shared<std::string>(route.body);
        const int pauseMs = route.status;
        res.set_chunked_content_provider("application/x-ns-proxy-autoconfig",
                                         [this, body, pauseMs](size_t offset, httplib::DataSink& sink) {
                                           // A release also cuts a slow body short, so that
                                           // destroying the server does not have to wait for the
                                           // remaining pauses.
                                           if (offset >= body->size() || Stopping()) {
                                             sink.done();
                                             return true;
                                           }
                                           std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                                           const size_t size = std::min(kSlowPiece, body->size() - offset);
                                           return sink.write(body->data() + offset, size);
                                         });
        break;
      }
      case Route::Kind::Redirect: res.set_redirect(route.body); break;
      case Route::Kind::Held: {
        std::unique_lock<std::mutex> guard(lock);
        held = true;
        changed.notify_all();
        // Waiting gives up the lock, so Release() can set the flag. The 30 seconds bound the wait,
        // after which the body is sent even without a release.
        changed.wait_for(guard, std::chrono::seconds(30), [this] { return released; });
        res.set_content(route.body, "application/x-ns-proxy-autoconfig");
        break;
      }
    }
  }
};

PacServer::PacServer(int port) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  // Keeps idle connections from holding up the shutdown for longer than about a second.
  impl.server.set_keep_alive_timeout(1);
  impl.server.Get(".*", [&impl](const httplib::Request& req, httplib::Response& res) { impl.Answer(req, res); });
  if (port == 0) {
    impl.port = impl.server.bind_to_any_port(kHost);
  } else if (impl.server.bind_to_port(kHost, port)) {
    impl.port = port;
  }
  // Binding is already done here, so the port is known when the constructor returns. Without a
  // port no thread is started.
  if (impl.port > 0) impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
}

// The order matters: handlers still waiting must be let go before the server can finish, and the
// thread must have ended before Impl, which it uses, is destroyed.
PacServer::~PacServer() {
  Release();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool PacServer::listening() const { return impl_->port > 0; }

int PacServer::port() const { return impl_->port; }

std::string PacServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void PacServer::Serve(const std::string& path, const std::string& body, int status) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->routes[path] = Route{Route::Kind::Body, body, status};
}

void PacServer::ServeChunked(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->routes[path] = Route{Route::Kind::Chunked, body, 200};
}

void PacServer::Redirect(const std::string& path, const std::string& location) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->routes[path] = Route{Route::Kind::Redirect, location, 302};
}

void PacServer::ServeSlowly(const std::string& path, const std::string& body, int pauseMs) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->routes[path] = Route{Route::Kind::Slow, body, pauseMs};
}

void PacServer::ServeHeld(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->routes[path] = Route{Route::Kind::Held, body, 200};
}

bool PacServer::WaitForHeld(int timeoutMs) {
  std::unique_lock<std::mutex> guard(impl_->lock);
  // The flag is set by a held request for whichever path and is never cleared, so later calls
  // return true at once.
  return impl_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return impl_->held; });
}

// Lasts for the life of the server: held answers requested later do not wait, and slow ones end
// without a body.
void PacServer::Release() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->released = true;
  impl_->changed.notify_all();
}

std::vector<std::string> PacServer::Targets() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->targets;
}

}  // namespace engb::test
