/*
 * Plays the peer's side of the channel. Login sends the session's public key and passes the reply
 * to AcceptLoginReply, which hands the service's key to the library, so a login comes before
 * envelopes are exchanged with the service. Serve adds a loopback server whose handlers run on
 * other threads, which is why the crypto calls share lock_. That mutex is not recursive: a method
 * that takes it must not be called while it is held.
 */
#include "tests/channel/test_kiv.h"

#include "tests/support/win_test_support.h"

#include <httplib.h>
#include <rapidjson/document.h>

namespace engb::test {

TestKiv::TestKiv() : library_(BinDir() + nexcrypt::kLibraryName), context_(library_) {}

TestKiv::~TestKiv() {
  // The order matters: stop ends the listening so that its thread can be joined, and once that
  // thread is done no handler can add to loginThreads_ while the loop walks it.
  if (server_) server_->stop();
  if (serverThread_.joinable()) serverThread_.join();
  for (auto& t : loginThreads_) t.join();
}

void TestKiv::NewSession() {
  std::lock_guard<std::mutex> guard(lock_);
  context_ = kivsim::CryptoContext(library_);
}

std::string TestKiv::PublicKey() {
  std::lock_guard<std::mutex> guard(lock_);
  return library_.PublicKey(context_.id()).value_or("");
}

// A value says only that a response came: it is returned even when AcceptLoginReply finds no key
// in it.
std::optional<std::string> TestKiv::Login(LoopbackClient& client, int kivPort, bool withKey) {
  std::string body = "{\"op\": \"login\"";
  // Each optional part brings its own leading comma. Key K and port 9000 give {"op":
  // "login","pubkey": "K","kiv_port": 9000}.
  if (withKey) body += ",\"pubkey\": \"" + PublicKey() + "\"";
  if (kivPort >= 0) body += ",\"kiv_port\": " + std::to_string(kivPort);
  body += "}";
  if (!client.Request("POST", "/auth", body)) return std::nullopt;
  auto reply = client.ReadResponse();
  if (reply) AcceptLoginReply(*reply);
  return reply;
}

bool TestKiv::AcceptLoginReply(const std::string& reply) {
  rapidjson::Document document;
  document.Parse(reply.c_str());
  // IsObject has to come first: HasMember may be called only on an object, and text that does not
  // parse leaves a null document.
  if (!document.IsObject() || !document.HasMember("pubkey") || !document["pubkey"].IsString()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  library_.UsePeerKey(context_.id(), document["pubkey"].GetString());
  if (document.HasMember("hx_agent_id") && document["hx_agent_id"].IsString()) {
    agentId_ = document["hx_agent_id"].GetString();
  }
  return true;
}

std::string TestKiv::Seal(const std::string& plain) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto envelope = library_.Seal(context_.id(), plain);
  return envelope ? "{\"verify\": \"" + envelope->verify + "\",\"payload\": \"" + envelope->payload + "\"}" : "";
}

std::optional<std::string> TestKiv::Open(const std::string& envelope) {
  const auto parsed = kivsim::ParseEnvelope(envelope);
  if (!parsed) return std::nullopt;
  std::lock_guard<std::mutex> guard(lock_);
  return library_.Open(context_.id(), *parsed);
}

bool TestKiv::Serve(int port, OnRelogin onRelogin) {
  port_ = port;
  server_ = std::make_unique<httplib::Server>();
  server_->Post("/auth", [this, onRelogin](const httplib::Request&, httplib::Response& res) {
    ++relogins_;
    res.set_content("{\"success\": true}", "application/json");
    if (onRelogin == OnRelogin::LogIn) {
      // Like Kiv: log in again from another thread, after answering.
      std::lock_guard<std::mutex> guard(lock_);
      // set_content only stores the answer, which goes out after the handler returns. A login made
      // right here would hold it back, so it gets its own thread.
      loginThreads_.emplace_back([this] {
        NewSession();
        LoopbackClient client;
        Login(client, port_);
      });
    }
  });
  server_->Post("/secured", [this](const httplib::Request& req, httplib::Response& res) {
    // Open here and Seal below take lock_ themselves, so both stand outside the block that holds
    // it.
    const auto plain = Open(req.body);
    std::optional<std::string> raw;
    {
      std::lock_guard<std::mutex> guard(lock_);
      received_.push_back(plain ? *plain : "<unreadable>");
      raw = raw_;
    }
    if (raw) {
      res.set_content(*raw, "application/json");
      return;
    }
    res.set_content(Seal(reply_.empty() ? "{\"success\": true}" : reply_), "application/json");
  });
  // Bound on the caller's thread, so that Serve can report a port it cannot get.
  if (!server_->bind_to_port("127.0.0.1", port)) return false;
  serverThread_ = std::thread([this] { server_->listen_after_bind(); });
  return true;
}

std::vector<std::string> TestKiv::Received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

}  // namespace engb::test
