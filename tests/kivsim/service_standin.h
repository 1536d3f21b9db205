// The service's side of the loopback channel, for kivsim's tests: a server
// on 127.0.0.1 that cuts requests out of the byte stream with the service's
// own framing and answers in the service's own response format, and an
// outgoing client that sends commands to Kiv's server. Crypto goes through
// nexcrypt.dll from the build, one context per session.
//
//   "/auth" login:   drops the old session, makes a context, accepts Kiv's
//                    key (a refused key still gets the reply, and leaves no
//                    session), takes "kiv_port" when it is an integer, and
//                    answers {"success": true,"pubkey": "<key>","hx_agent_id": "<id>"}.
//   "/auth" logout:  answers the sealed {"success": true} when there is a
//                    session (nothing otherwise), then drops the session.
//   "/secured":      opens the envelope; "event", "status", "farewell" and
//                    "registered" are answered with the sealed
//                    {"success": true}; anything else, and anything that
//                    cannot be opened, gets no answer (the connection stays
//                    open).
//   Command:         seals a plain command text into an envelope and posts
//                    it to Kiv's "/secured"; without a session it first
//                    sends {"op": "relogin"} to Kiv's "/auth" on the same
//                    connection and waits up to 20 x 200 ms for a login.
#pragma once

#include "common/win/winsock_session.h"
#include "tests/nexcrypt/nexcrypt_library.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engb::test {

class ServiceStandin {
 public:
  static constexpr char kAgentId[] = "hx-5f3a9c-standin";

  ServiceStandin();
  ~ServiceStandin();
  ServiceStandin(const ServiceStandin&) = delete;
  ServiceStandin& operator=(const ServiceStandin&) = delete;

  bool listening() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }

  // What arrived: every "/auth" body, every opened "/secured" plain text.
  std::vector<std::string> AuthBodies() const;
  std::vector<std::string> SecuredTexts() const;
  bool HasSession() const;
  // The last "kiv_port" given as an integer.
  std::optional<int> AnnouncedKivPort() const;

  // Holds back the login reply for a while after the session is set up, as
  // a slow service does (the outgoing client may go on meanwhile).
  void SetLoginReplyDelay(unsigned milliseconds) { loginReplyDelayMs_ = milliseconds; }
  // Ends the service's side of the session, as a restart of the service does.
  void DropSession();

  // An envelope of the plain text sealed with the current session.
  std::optional<std::string> Seal(const std::string& plain) const;
  // The plain text of an envelope from Kiv, opened with the current session.
  std::optional<std::string> Open(const std::string& envelope) const;

  struct CommandResult {
    bool reloginSent = false;
    bool sent = false;                 // the envelope was posted and answered
    int status = 0;
    std::string reply;                 // Kiv's answer as received
    std::optional<std::string> plain;  // ... opened
  };
  CommandResult Command(std::uint16_t kivPort, const std::string& plain);

  // A POST to Kiv's server: status and body, nothing without an answer.
  struct Answer {
    int status = 0;
    std::string body;
  };
  static std::optional<Answer> PostToKiv(std::uint16_t kivPort, const std::string& path, const std::string& body);

 private:
  void Listen();
  void Serve(std::uintptr_t socket);
  int Dispatch(std::uintptr_t socket, const std::string& request, std::size_t headerLength);
  bool Auth(std::uintptr_t socket, const std::string& body);
  bool Secured(std::uintptr_t socket, const std::string& body);
  static bool Respond(std::uintptr_t socket, const std::string& body);
  void DropSessionLocked();

  WinsockSession winsock_;
  NexcryptLibrary library_;
  mutable std::mutex lock_;  // the session and the records
  nexcrypt::Context context_ = 0;
  bool session_ = false;
  std::optional<int> kivPort_;
  std::vector<std::string> authBodies_;
  std::vector<std::string> securedTexts_;
  std::atomic<unsigned> loginReplyDelayMs_{0};

  std::uintptr_t listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex connectionsLock_;
  std::vector<std::uintptr_t> connections_;
  std::vector<std::thread> threads_;
  std::thread listenThread_;
};

// A port on 127.0.0.1 where nothing listens (at the time of the call).
std::uint16_t FreePort();

}  // namespace engb::test
