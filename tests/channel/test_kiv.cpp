#include "tests/channel/test_kiv.h"

#include "common/win/proc_address.h"
#include "tests/support/win_test_support.h"

#include <httplib.h>
#include <rapidjson/document.h>

using namespace nexcrypt;

namespace engb::test {

template <typename Fn>
Fn TestKiv::Export(const char* name) const {
  return GetProc<Fn>(library_.get(), name);
}

TestKiv::TestKiv() : library_(::LoadLibraryW((BinDir() + kLibraryName).c_str())) {
  if (auto init = Export<CryptoInitFn>(kCryptoInit)) context_ = init();
}

TestKiv::~TestKiv() {
  if (server_) server_->stop();
  if (serverThread_.joinable()) serverThread_.join();
  for (auto& t : loginThreads_) t.join();
  if (auto down = Export<CryptoDownFn>(kCryptoDown)) down(context_);
}

void TestKiv::NewSession() {
  std::lock_guard<std::mutex> guard(lock_);
  Export<CryptoDownFn>(kCryptoDown)(context_);
  context_ = Export<CryptoInitFn>(kCryptoInit)();
}

std::string TestKiv::PublicKey() {
  std::lock_guard<std::mutex> guard(lock_);
  char* key = nullptr;
  std::string text;
  if (Export<CryptoGetMyPubkeyFn>(kCryptoGetMyPubkey)(context_, &key) && key != nullptr) text = key;
  if (key != nullptr) Export<CryptoReleaseStringFn>(kCryptoReleaseString)(key);
  return text;
}

std::optional<std::string> TestKiv::Login(LoopbackClient& client, int kivPort, bool withKey) {
  std::string body = "{\"op\": \"login\"";
  if (withKey) body += ",\"pubkey\": \"" + PublicKey() + "\"";
  if (kivPort >= 0) body += ",\"kiv_port\": " + std::to_string(kivPort);
  body += "}";
  if (!client.Request("POST", "/auth", body)) return std::nullopt;
  auto reply = client.ReadResponse();
  if (!reply) return reply;
  rapidjson::Document document;
  document.Parse(reply->c_str());
  if (document.IsObject() && document.HasMember("pubkey") && document["pubkey"].IsString()) {
    std::lock_guard<std::mutex> guard(lock_);
    Export<CryptoUseOpponentPubkeyFn>(kCryptoUseOpponentPubkey)(context_, document["pubkey"].GetString());
    if (document.HasMember("hx_agent_id") && document["hx_agent_id"].IsString()) {
      agentId_ = document["hx_agent_id"].GetString();
    }
  }
  return reply;
}

std::string TestKiv::Seal(const std::string& plain) {
  std::lock_guard<std::mutex> guard(lock_);
  char* payload = nullptr;
  char* verify = nullptr;
  std::string envelope;
  if (Export<CryptoEncryptStringFn>(kCryptoEncryptString)(context_, plain.c_str(), &payload, &verify)) {
    envelope = std::string("{\"verify\": \"") + verify + "\",\"payload\": \"" + payload + "\"}";
  }
  auto release = Export<CryptoReleaseStringFn>(kCryptoReleaseString);
  if (payload != nullptr) release(payload);
  if (verify != nullptr) release(verify);
  return envelope;
}

std::optional<std::string> TestKiv::Open(const std::string& envelope) {
  rapidjson::Document document;
  document.Parse(envelope.c_str());
  if (!document.IsObject() || !document.HasMember("verify") || !document.HasMember("payload") ||
      !document["verify"].IsString() || !document["payload"].IsString()) {
    return std::nullopt;
  }
  std::lock_guard<std::mutex> guard(lock_);
  char* plain = nullptr;
  const bool ok = Export<CryptoDecryptStringFn>(kCryptoDecryptString)(context_, document["payload"].GetString(),
                                                                     &plain, document["verify"].GetString());
  std::optional<std::string> text;
  if (ok && plain != nullptr) text = std::string(plain);
  if (plain != nullptr) Export<CryptoReleaseStringFn>(kCryptoReleaseString)(plain);
  return text;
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
      loginThreads_.emplace_back([this] {
        NewSession();
        LoopbackClient client;
        Login(client, port_);
      });
    }
  });
  server_->Post("/secured", [this](const httplib::Request& req, httplib::Response& res) {
    const auto plain = Open(req.body);
    {
      std::lock_guard<std::mutex> guard(lock_);
      received_.push_back(plain ? *plain : "<unreadable>");
    }
    if (!raw_.empty()) {
      res.set_content(raw_, "application/json");
      return;
    }
    res.set_content(Seal(reply_.empty() ? "{\"success\": true}" : reply_), "application/json");
  });
  if (!server_->bind_to_port("127.0.0.1", port)) return false;
  serverThread_ = std::thread([this] { server_->listen_after_bind(); });
  return true;
}

std::vector<std::string> TestKiv::Received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

}  // namespace engb::test
