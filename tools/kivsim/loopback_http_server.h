// An HTTP server on 127.0.0.1 for kivsim (Kiv's own server and the control
// interface), serving on a thread of its own from Start until Stop.
//
// The port is bound for exclusive use, so a second program cannot bind it
// too and take requests meant for this one. Connections are kept open
// between requests for up to 10 seconds (the service's outgoing client sends
// a re-login request and, up to about 4 seconds later, the command on the
// same connection); Stop waits for requests in progress to be answered.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace engb::kivsim {

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // For the routes, before Start.
  httplib::Server& routes() { return *server_; }

  // Binds 127.0.0.1:port and starts serving; false, with *error set, when
  // the port cannot be bound.
  bool Start(std::uint16_t port, std::string* error);
  void Stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::atomic<bool> finished_{true};
  std::thread thread_;
};

}  // namespace engb::kivsim
