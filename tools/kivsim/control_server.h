// The control interface of "kivsim serve" (requests in core/control_api.h):
// tests and scripts drive the running kivsim through it. Requests that a web
// page can make a browser send (with an "Origin" or "Sec-Fetch-Site" header,
// or a "Host" other than the loopback address) are refused with status 403,
// by the same rule as the service's own server.
#pragma once

#include "tools/kivsim/journal_file.h"
#include "tools/kivsim/kiv_server.h"
#include "tools/kivsim/kiv_session.h"
#include "tools/kivsim/loopback_http_server.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engb::kivsim {

class ControlServer {
 public:
  struct Ports {
    std::uint16_t kiv = 0;
    std::uint16_t service = 0;
  };
  // quit is called (on a server thread) after the quit request was answered.
  ControlServer(KivSession& session, KivServer& kiv, const JournalFile& journal, Ports ports,
                std::function<void()> quit);

  bool Start(std::uint16_t port, std::string* error) {
    port_ = port;
    return http_.Start(port, error);
  }
  void Stop() { http_.Stop(); }

 private:
  void Routes();

  KivSession& session_;
  KivServer& kiv_;
  const JournalFile& journal_;
  const Ports ports_;
  std::function<void()> quit_;
  std::uint16_t port_ = 0;
  LoopbackHttpServer http_;
};

}  // namespace engb::kivsim
