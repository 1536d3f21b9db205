/*
 * Runs logins, logouts and secured exchanges with the service on one shared crypto context.
 * exchange_ keeps logins and logouts apart for their whole length, while state_ guards the context
 * and status fields for short steps and is not held during a request to the service. Where both
 * are needed, exchange_ is taken first. Login raises loginUnderWay_, and Open and Seal wait on
 * settled_ until it drops before they touch the context.
 */
#include "tools/kivsim/kiv_session.h"

#include "common/core/scope_exit.h"
#include "tools/kivsim/core/envelope.h"
#include "tools/kivsim/core/wire_texts.h"

#include <chrono>

namespace engb::kivsim {

namespace {

// Longer than any login can take: its one request waits at most the reply
// time-out after a connection time-out of a few seconds.
constexpr unsigned kSettleMarginMs = 5000;

}  // namespace

KivSession::KivSession(const CryptoLibrary& library, const ServiceClient& service, std::uint16_t kivPort)
    : library_(library), service_(service), kivPort_(kivPort) {}

// Takes state_ itself, so the caller must not hold it. The context is already empty by then, and
// agentId_ and logins_ keep their values from the last successful login.
KivSession::Outcome KivSession::LoginFailed(const std::string& why) {
  std::lock_guard<std::mutex> guard(state_);
  lastLoginError_ = why;
  return {false, why};
}

KivSession::Outcome KivSession::Login(const LoginOptions& options) {
  std::lock_guard<std::mutex> exchange(exchange_);
  {
    std::lock_guard<std::mutex> guard(state_);
    // The flag and the reset share one lock, so no thread sees the empty context without also
    // seeing that a login is running.
    loginUnderWay_ = true;
    context_.reset();
  }
  // Runs on every way out of Login; otherwise a failed login would leave Open and Seal waiting
  // until their time-out. On success the guard taken further down is destroyed before this runs,
  // so locking state_ here does not deadlock.
  auto settle = scope_exit([this] {
    {
      std::lock_guard<std::mutex> guard(state_);
      loginUnderWay_ = false;
    }
    settled_.notify_all();
  });

  // Stays local until the service's key is accepted. On any earlier return its destructor ends the
  // context, and the session remains empty.
  CryptoContext fresh(library_);
  if (!fresh) return LoginFailed("nexcrypt made no context");
  const auto key = library_.PublicKey(fresh.id());
  if (!key) return LoginFailed("nexcrypt gave no public key");
  std::string error;
  const auto reply = service_.Post(kAuthPath, LoginBody(*key, kivPort_, options), &error);
  if (!reply) return LoginFailed(error);
  const auto parsed = ParseLoginReply(*reply, &error);
  if (!parsed) return LoginFailed(error + ": " + *reply);
  if (!library_.UsePeerKey(fresh.id(), parsed->publicKey)) {
    return LoginFailed("nexcrypt refused the service's public key: " + *reply);
  }
  std::lock_guard<std::mutex> guard(state_);
  context_ = std::move(fresh);
  agentId_ = parsed->agentId;
  ++logins_;
  lastLoginError_.clear();
  return {true, *reply};
}

KivSession::Outcome KivSession::Logout() {
  std::lock_guard<std::mutex> exchange(exchange_);
  std::string error;
  const auto reply = service_.Post(kAuthPath, LogoutBody(), &error);
  std::optional<std::string> plain;
  // The reply is sealed with the session being ended, so it must be opened before the reset below.
  // The failure checks come after the reset, so that they cannot skip it.
  if (reply) plain = Open(*reply, &error);
  {
    std::lock_guard<std::mutex> guard(state_);
    context_.reset();
  }
  if (!reply) return {false, error};
  if (!plain) return {false, "the logout reply cannot be opened (" + error + "): " + *reply};
  return {true, *plain};
}

// state_ is held only inside Seal and Open, so commands from the service can be handled while this
// request is in flight.
KivSession::Outcome KivSession::Send(const std::string& plain) {
  std::string error;
  const auto envelope = Seal(plain, &error);
  if (!envelope) return {false, error};
  const auto reply = service_.Post(kSecuredPath, *envelope, &error);
  if (!reply) return {false, error};
  const auto opened = Open(*reply, &error);
  if (!opened) return {false, "the service's reply cannot be opened (" + error + "): " + *reply};
  return {true, *opened};
}

bool KivSession::WaitUntilSettled(std::unique_lock<std::mutex>& lock) {
  // With a reply time-out of 10000 ms the wait lasts at most 15000 ms. The lock is released during
  // the wait, which lets Login finish, and held again on return.
  const auto limit = std::chrono::milliseconds(service_.replyTimeoutMs() + kSettleMarginMs);
  return settled_.wait_for(lock, limit, [this] { return !loginUnderWay_; });
}

std::optional<std::string> KivSession::Open(const std::string& envelopeText, std::string* error) {
  const auto envelope = ParseEnvelope(envelopeText);
  if (!envelope) {
    *error = "not an envelope";
    return std::nullopt;
  }
  std::unique_lock<std::mutex> lock(state_);
  if (!WaitUntilSettled(lock)) {
    *error = "a login is still under way";
    return std::nullopt;
  }
  // Checked after the wait, because the login waited for may have failed and left no session.
  if (!context_) {
    *error = "not logged in";
    return std::nullopt;
  }
  // state_ stays locked during the library call, so a login or logout cannot end the context while
  // it is in use. The same holds in Seal.
  auto plain = library_.Open(context_.id(), *envelope);
  if (!plain) *error = "nexcrypt cannot open it with this session";
  return plain;
}

std::optional<std::string> KivSession::Seal(const std::string& plain, std::string* error) {
  std::unique_lock<std::mutex> lock(state_);
  if (!WaitUntilSettled(lock)) {
    *error = "a login is still under way";
    return std::nullopt;
  }
  if (!context_) {
    *error = "not logged in";
    return std::nullopt;
  }
  const auto envelope = library_.Seal(context_.id(), plain);
  if (!envelope) {
    *error = "nexcrypt cannot seal with this session";
    return std::nullopt;
  }
  return EnvelopeText(*envelope);
}

// Copies all fields under one lock so they belong together. After a logout loggedIn is false, but
// agentId still names the last login.
KivSession::State KivSession::state() const {
  std::lock_guard<std::mutex> guard(state_);
  return State{static_cast<bool>(context_), agentId_, logins_, lastLoginError_};
}

}  // namespace engb::kivsim
