// A Kiv peer for the channel tests, inside the test process: its own session
// of the real crypto library (through kivsim's wrapper), logins and envelopes
// towards the service's loopback server over a plain socket the test
// controls, and Kiv's own loopback server that answers the service's
// commands.
#pragma once

#include "tests/channel/loopback_client.h"
#include "tools/kivsim/crypto_library.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace engb::test {

class TestKiv {
 public:
  enum class OnRelogin { Ignore, LogIn };

  TestKiv();
  ~TestKiv();

  std::string PublicKey();
  void NewSession();  // drops the session, makes a fresh key pair

  // POST /auth login to the service with this session's key (and kivPort
  // when not negative); on a reply, accepts the service's key. The reply.
  std::optional<std::string> Login(LoopbackClient& client, int kivPort, bool withKey = true);
  // Takes the service's key (and the agent id) from a login reply; false
  // when it has none.
  bool AcceptLoginReply(const std::string& reply);
  const std::string& agentId() const { return agentId_; }

  std::string Seal(const std::string& plain);
  std::optional<std::string> Open(const std::string& envelope);

  // Kiv's server on 127.0.0.1:port.
  bool Serve(int port, OnRelogin onRelogin);
  // Plain commands the service sent to Kiv's server, in order.
  std::vector<std::string> Received() const;
  int relogins() const { return relogins_.load(); }
  // The plain reply to the next commands; empty: {"success": true}.
  void ReplyWith(const std::string& plain) { reply_ = plain; }
  // Answer raw text (also an empty body) instead of an envelope.
  void ReplyRaw(const std::string& raw) {
    std::lock_guard<std::mutex> guard(lock_);
    raw_ = raw;
  }

 private:
  kivsim::CryptoLibrary library_;
  mutable std::mutex lock_;  // guards context_ and the texts below
  kivsim::CryptoContext context_;
  std::string agentId_;
  std::string reply_;
  std::optional<std::string> raw_;
  std::vector<std::string> received_;
  std::atomic<int> relogins_{0};
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::thread serverThread_;
  std::vector<std::thread> loginThreads_;
};

}  // namespace engb::test
