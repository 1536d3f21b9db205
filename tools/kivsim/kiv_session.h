// Kiv's session with the service: the crypto context whose keys were agreed
// at the last login, and the exchanges that use it.
//
// Login makes a fresh context, sends its public key and Kiv's port to the
// service's "/auth", and accepts the public key of the service's reply; only
// then does the new context become the session. A login always ends the old
// session first (the service drops its side of it as soon as a login
// arrives), and a logout ends it whatever the service answers.
//
// Threads: logins and logouts run one at a time. Kiv's server opens and
// seals the service's commands on its own threads; while a login is under
// way they wait for it (bounded), because the service may send the command
// that asked for the login before Kiv has read the login reply.
#pragma once

#include "tools/kivsim/core/auth_texts.h"
#include "tools/kivsim/crypto_library.h"
#include "tools/kivsim/service_client.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace engb::kivsim {

class KivSession {
 public:
  KivSession(const CryptoLibrary& library, const ServiceClient& service, std::uint16_t kivPort);
  KivSession(const KivSession&) = delete;
  KivSession& operator=(const KivSession&) = delete;

  // ok: text is the service's plain reply; otherwise it says what failed.
  struct Outcome {
    bool ok = false;
    std::string text;
  };
  Outcome Login(const LoginOptions& options);
  Outcome Logout();
  // Sends a plain command text secured to "/secured" and opens the reply.
  Outcome Send(const std::string& plain);

  // The plain text of an envelope from the service, opened with the session.
  std::optional<std::string> Open(const std::string& envelopeText, std::string* error);
  // An envelope for the service with the plain text sealed by the session.
  std::optional<std::string> Seal(const std::string& plain, std::string* error);

  struct State {
    bool loggedIn = false;
    std::string agentId;
    unsigned logins = 0;
    std::string lastLoginError;
  };
  State state() const;

 private:
  Outcome LoginFailed(const std::string& why);
  // Waits, with the state lock held, until no login is under way; false
  // when one is still running at the time-out.
  bool WaitUntilSettled(std::unique_lock<std::mutex>& lock);

  const CryptoLibrary& library_;
  const ServiceClient& service_;
  const std::uint16_t kivPort_;

  std::mutex exchange_;  // one login or logout at a time

  mutable std::mutex state_;
  std::condition_variable settled_;
  bool loginUnderWay_ = false;
  CryptoContext context_;  // the session: set only with the service's key accepted
  std::string agentId_;
  unsigned logins_ = 0;
  std::string lastLoginError_;
};

}  // namespace engb::kivsim
