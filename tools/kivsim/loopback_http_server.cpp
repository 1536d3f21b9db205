#include <httplib.h>

#include "tools/kivsim/loopback_http_server.h"

namespace engb::kivsim {

namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr time_t kKeepAliveSeconds = 10;
constexpr time_t kReadTimeoutSeconds = 10;

void ExclusiveAddressUse(socket_t socket) {
  BOOL yes = TRUE;
  ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() : server_(std::make_unique<httplib::Server>()) {
  server_->set_socket_options(ExclusiveAddressUse);
  server_->set_keep_alive_timeout(kKeepAliveSeconds);
  server_->set_read_timeout(kReadTimeoutSeconds, 0);
}

LoopbackHttpServer::~LoopbackHttpServer() { Stop(); }

bool LoopbackHttpServer::Start(std::uint16_t port, std::string* error) {
  if (!server_->bind_to_port(kLoopback, port)) {
    *error = "cannot listen at " + std::string(kLoopback) + ":" + std::to_string(port);
    return false;
  }
  finished_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    finished_ = true;
  });
  return true;
}

void LoopbackHttpServer::Stop() {
  if (!thread_.joinable()) return;
  // The server can be stopped only once it runs: wait until the thread has
  // got that far (or has ended on its own).
  while (!finished_ && !server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
  thread_.join();
}

}  // namespace engb::kivsim
