/*
 * Plays the service's end of the channel on a loopback port. One thread accepts connections, and
 * each connection gets its own thread, which takes requests through Serve() and Dispatch() to
 * Auth() or Secured(). A login creates the session that Seal() and Open() need; without one both
 * return nothing. lock_ guards the session and the recorded texts shared with the test's thread,
 * and connectionsLock_ guards the lists of sockets and threads. Command() and PostToKiv() work the
 * other way, as clients of Kiv's server.
 */
#include <httplib.h>

#include "tests/kivsim/service_standin.h"

#include "bridge/channel/core/http_response.h"
#include "bridge/channel/core/request_framing.h"
#include "tests/support/win_test_support.h"

#include <rapidjson/document.h>

#include <chrono>
#include <cstdio>

namespace engb::test {

namespace {

constexpr char kSuccess[] = "{\"success\": true}";
// Sent in the clear, because it is needed just when there is no session to seal it with.
constexpr char kRelogin[] = "{\"op\": \"relogin\"}";

// An exact comparison, so "STATUS" does not match "status".
bool Has(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names) {
    if (n == name) return true;
  }
  return false;
}

// Binds to port 0, which makes the system choose a free port, and reads the choice back with
// getsockname. The socket is bound but not yet listening, and the caller has to close it. On
// failure *port is left as it was.
SOCKET Loopback(std::uint16_t* port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Read by bind as the address length, and both read and written by getsockname.
  int size = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  *port = ntohs(address.sin_port);
  return s;
}

}  // namespace

std::uint16_t FreePort() {
  // Winsock has to be started before the first socket call, and this function may run without a
  // ServiceStandin.
  WinsockSession winsock;
  std::uint16_t port = 0;
  SOCKET s = Loopback(&port);
  // Closed before returning, so that another process can bind the port. The result is 0 if no
  // socket could be had.
  if (s != INVALID_SOCKET) ::closesocket(s);
  return port;
}

ServiceStandin::ServiceStandin() : library_(BinDir()), listener_(INVALID_SOCKET) {
  SOCKET s = Loopback(&port_);
  if (s == INVALID_SOCKET || ::listen(s, 16) != 0) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    // A failed start leaves port 0, no listener and no thread, and the destructor copes with that
    // state.
    port_ = 0;
    return;
  }
  // Has to be set before the thread starts, because Listen() reads it first thing.
  listener_ = s;
  listenThread_ = std::thread([this] { Listen(); });
}

ServiceStandin::~ServiceStandin() {
  // The order matters. The accepting thread ends first, so the lists can no longer grow; shutting
  // the sockets down then wakes the threads blocked in recv; and the session goes last, when no
  // thread can still be using it.
  stopping_ = true;
  if (listenThread_.joinable()) listenThread_.join();
  if (listener_ != INVALID_SOCKET) ::closesocket(static_cast<SOCKET>(listener_));
  {
    std::lock_guard<std::mutex> guard(connectionsLock_);
    for (auto s : connections_) ::shutdown(static_cast<SOCKET>(s), SD_BOTH);
  }
  for (auto& t : threads_) t.join();
  std::lock_guard<std::mutex> guard(lock_);
  DropSessionLocked();
}

void ServiceStandin::Listen() {
  const SOCKET listener = static_cast<SOCKET>(listener_);
  while (!stopping_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    // 50000 microseconds, so stopping_ is looked at about every 50 ms. A bare accept would block
    // until the next client and hold up the destructor.
    timeval tick{0, 50000};
    // Winsock ignores the first argument. A time-out (0) and an error (-1) both lead back to the
    // check of stopping_.
    if (::select(0, &readable, nullptr, nullptr, &tick) <= 0) continue;
    SOCKET client = ::accept(listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    std::lock_guard<std::mutex> guard(connectionsLock_);
    connections_.push_back(client);
    threads_.emplace_back([this, client] { Serve(client); });
  }
}

void ServiceStandin::Serve(std::uintptr_t socket) {
  // Lives as long as the connection, since a request may arrive in several pieces and one
  // connection may carry several requests.
  channel::RequestBuffer buffer;
  char bytes[1024];
  for (;;) {
    const int got = ::recv(static_cast<SOCKET>(socket), bytes, sizeof bytes - 1, 0);
    if (got <= 0) break;
    const int result = channel::AssembleRequests(
        buffer, std::string_view(bytes, static_cast<std::size_t>(got)),
        [this, socket](std::string_view request, std::size_t headerLength) {
          return Dispatch(socket, std::string(request), headerLength);
        });
    if (result < 0) break;
  }
  ::closesocket(static_cast<SOCKET>(socket));
}

// Returns 1 once a complete reply has been sent, and 0 in every case where the service stays
// silent.
int ServiceStandin::Dispatch(std::uintptr_t socket, const std::string& request, std::size_t headerLength) {
  const auto target = channel::ParseRequestTarget(request);
  if (!target) return 0;
  const std::string body = request.substr(headerLength);
  switch (channel::RouteOf(target->name)) {
    case channel::RequestRoute::Auth:
      return Auth(socket, body) ? 1 : 0;
    case channel::RequestRoute::Secured:
      return Secured(socket, body) ? 1 : 0;
    case channel::RequestRoute::Internal:
      break;
  }
  return 0;
}

// send may take only part of the data. If it takes 100 of 300 bytes, the next round starts at
// offset 100 with 200 left.
bool ServiceStandin::Respond(std::uintptr_t socket, const std::string& body) {
  const std::string response =
      channel::StatusLine() + channel::ContentTypeLine() + channel::ContentLengthLine(body.size()) + body;
  std::size_t sent = 0;
  while (sent < response.size()) {
    const int n = ::send(static_cast<SOCKET>(socket), response.data() + sent, static_cast<int>(response.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The caller must hold lock_. Clearing context_ means that a second call does not release the same
// context again.
void ServiceStandin::DropSessionLocked() {
  if (context_ != 0) library_.Down(context_);
  context_ = 0;
  session_ = false;
}

void ServiceStandin::DropSession() {
  std::lock_guard<std::mutex> guard(lock_);
  DropSessionLocked();
}

bool ServiceStandin::Auth(std::uintptr_t socket, const std::string& body) {
  rapidjson::Document document;
  document.Parse(body.c_str());
  // A unique_lock, because the lock has to be given up before Seal() and before the reply is sent.
  std::unique_lock<std::mutex> lock(lock_);
  // Recorded before any check, so tests also see bodies that get no answer.
  authBodies_.push_back(body);
  if (document.HasParseError() || !document.IsObject()) return false;
  const auto pubkey = document.FindMember("pubkey");
  const std::string peerKey =
      pubkey != document.MemberEnd() && pubkey->value.IsString() ? pubkey->value.GetString() : "";
  const auto port = document.FindMember("kiv_port");
  // Only a number counts; a port sent as text, or none at all, leaves the earlier value in place.
  if (port != document.MemberEnd() && port->value.IsInt()) kivPort_ = port->value.GetInt();
  const auto op = document.FindMember("op");
  if (op == document.MemberEnd() || !op->value.IsString()) return false;
  const std::string name = op->value.GetString();

  if (name == "logout") {
    std::optional<std::string> reply;
    if (session_) {
      // Seal() takes lock_ itself, and a std::mutex must not be locked twice by the same thread.
      lock.unlock();
      reply = Seal(kSuccess);
      lock.lock();
    }
    // Comes after Seal(), which needs the session's keys. Without a session there is no reply, and
    // the logout goes unanswered.
    DropSessionLocked();
    lock.unlock();
    return reply && Respond(socket, *reply);
  }
  if (name != "login") return false;

  DropSessionLocked();
  context_ = library_.Init();
  // The session counts from here on, before the reply is sent, so another thread can already seal
  // a command while kivsim still waits for its login reply.
  session_ = context_ != 0 && library_.UsePeer(context_, peerKey.c_str());
  const auto myKey = library_.MyPublicKey(context_);
  lock.unlock();
  if (!myKey) return false;
  char reply[512];
  const int n = std::snprintf(reply, sizeof reply, "{\"success\": true,\"pubkey\": \"%s\",\"hx_agent_id\": \"%s\"}",
                              myKey->c_str(), kAgentId);
  // snprintf returns the length it needed; 512 or more means the text was cut off, and then
  // nothing is sent.
  if (n <= 0 || n >= static_cast<int>(sizeof reply)) return false;
  // lock_ has been released by now, so the delay does not block Seal() in other threads.
  if (const unsigned delay = loginReplyDelayMs_) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return Respond(socket, reply);
}

bool ServiceStandin::Secured(std::uintptr_t socket, const std::string& body) {
  const auto plain = Open(body);
  if (!plain) return false;
  rapidjson::Document document;
  document.Parse(plain->c_str());
  {
    // Recorded once it could be opened, even if the text turns out to be unusable and gets no
    // answer.
    std::lock_guard<std::mutex> guard(lock_);
    securedTexts_.push_back(*plain);
  }
  if (document.HasParseError() || !document.IsObject() || !document.HasMember("command") ||
      !document["command"].IsString()) {
    return false;
  }
  // The service answers these four commands only and stays silent on others.
  if (!Has({"event", "status", "farewell", "registered"}, document["command"].GetString())) return false;
  const auto reply = Seal(kSuccess);
  return reply && Respond(socket, *reply);
}

// Gives nothing without a session or when encryption fails. Otherwise it builds the envelope with
// the two members that Open() looks for.
std::optional<std::string> ServiceStandin::Seal(const std::string& plain) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (!session_) return std::nullopt;
  const auto sealed = library_.Encrypt(context_, plain.c_str());
  if (!sealed) return std::nullopt;
  return "{\"verify\": \"" + sealed->verification + "\",\"payload\": \"" + sealed->payload + "\"}";
}

// Gives nothing if the envelope is malformed, if there is no session or if decryption fails; the
// result does not tell these cases apart.
std::optional<std::string> ServiceStandin::Open(const std::string& envelope) const {
  rapidjson::Document document;
  document.Parse(envelope.c_str());
  if (document.HasParseError() || !document.IsObject() || !document.HasMember("verify") ||
      !document["verify"].IsString() || !document.HasMember("payload") || !document["payload"].IsString()) {
    return std::nullopt;
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (!session_) return std::nullopt;
  return library_.Decrypt(context_, document["payload"].GetString(), document["verify"].GetString());
}

// Returns a copy, since connection threads may add to the list as soon as the lock is released.
std::vector<std::string> ServiceStandin::AuthBodies() const {
  std::lock_guard<std::mutex> guard(lock_);
  return authBodies_;
}

std::vector<std::string> ServiceStandin::SecuredTexts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return securedTexts_;
}

bool ServiceStandin::HasSession() const {
  std::lock_guard<std::mutex> guard(lock_);
  return session_;
}

std::optional<int> ServiceStandin::AnnouncedKivPort() const {
  std::lock_guard<std::mutex> guard(lock_);
  return kivPort_;
}

ServiceStandin::CommandResult ServiceStandin::Command(std::uint16_t kivPort, const std::string& plain) {
  CommandResult result;
  // One connection for the re-login request and the command, as the
  // service's outgoing client has; "localhost" as it names Kiv's server.
  httplib::Client client("localhost", kivPort);
  client.set_keep_alive(true);
  client.set_read_timeout(10, 0);
  auto envelope = Seal(plain);
  if (!envelope) {
    // Set before the request goes out, so it is true even if Kiv cannot be reached.
    result.reloginSent = true;
    const auto relogin = client.Post("/auth", kRelogin, "application/json");
    if (!relogin) return result;
    // Up to 20 * 200 ms = 4 s. The session appears through Auth(), which runs on a connection
    // thread when kivsim logs in.
    for (int round = 0; round < 20 && !envelope; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      envelope = Seal(plain);
    }
    if (!envelope) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto answer = client.Post("/secured", *envelope, "application/json");
  if (!answer) return result;
  // Means that some HTTP answer came, whatever its status.
  result.sent = true;
  result.status = answer->status;
  result.reply = answer->body;
  // Stays empty if the answer is not an envelope this session can open, such as a plain refusal.
  result.plain = Open(answer->body);
  return result;
}

// Posts the body as it is, without sealing it or asking for a login, so tests can send faulty or
// stale requests. An empty result means that no HTTP answer came.
std::optional<ServiceStandin::Answer> ServiceStandin::PostToKiv(std::uint16_t kivPort, const std::string& path,
                                                                const std::string& body) {
  httplib::Client client("127.0.0.1", kivPort);
  client.set_read_timeout(10, 0);
  const auto answer = client.Post(path.c_str(), body, "application/json");
  if (!answer) return std::nullopt;
  return Answer{answer->status, answer->body};
}

}  // namespace engb::test
