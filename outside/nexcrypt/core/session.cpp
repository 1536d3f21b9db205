/*
 * Keeps one fixed key pair and a replaceable session key, and runs sealing and opening with that
 * key. Encrypt and Decrypt fail until UsePeerPublicKey has succeeded. They hold the lock for the
 * whole cipher run, so the key cannot be swapped halfway.
 */
#include "outside/nexcrypt/core/session.h"

#include "outside/nexcrypt/core/base64.h"

#include <openssl/rand.h>

#include <algorithm>

namespace nexcrypt {
namespace {

// The constructor cannot return a failure, so it leaves the public key text empty when encoding
// fails; here that becomes a null session.
std::unique_ptr<Session> Finish(std::unique_ptr<Session> session) {
  return session && !session->PublicKeyText().empty() ? std::move(session) : nullptr;
}

}  // namespace

Session::Session(KeyPair keys) : keys_(std::move(keys)) {
  if (!Base64Encode(keys_.publicKey().data(), keys_.publicKey().size(), publicKeyText_)) publicKeyText_.clear();
}

std::unique_ptr<Session> Session::Create() {
  auto keys = KeyPair::Generate();
  if (!keys) return nullptr;
  return Finish(std::unique_ptr<Session>(new Session(std::move(*keys))));
}

std::unique_ptr<Session> Session::WithPrivateKey(const RawKey& privateKey) {
  auto keys = KeyPair::FromPrivateKey(privateKey);
  if (!keys) return nullptr;
  return Finish(std::unique_ptr<Session>(new Session(std::move(*keys))));
}

bool Session::UsePeerPublicKey(std::string_view text) {
  const auto bytes = Base64Decode(text);
  if (!bytes || bytes->size() != kKeyBytes) return false;
  RawKey peer;
  std::copy(bytes->begin(), bytes->end(), peer.begin());
  // The agreement runs outside the lock because it reads only the const key pair. The lock covers
  // just the swap, and a failure before it keeps the earlier key.
  auto key = keys_.Agree(peer);
  if (!key) return false;
  std::lock_guard<std::mutex> hold(lock_);
  sessionKey_ = std::move(key);
  return true;
}

bool Session::HasPeer() const {
  std::lock_guard<std::mutex> hold(lock_);
  return sessionKey_.has_value();
}

bool Session::Encrypt(std::string_view plain, SealedText& sealed) const {
  Nonce nonce;
  // Without good random bytes nothing is sealed, since a repeated nonce would break GCM.
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return false;
  return EncryptWithNonce(plain, nonce, sealed);
}

bool Session::EncryptWithNonce(std::string_view plain, const Nonce& nonce, SealedText& sealed) const {
  std::lock_guard<std::mutex> hold(lock_);
  return sessionKey_ && Seal(*sessionKey_, nonce, plain, sealed);
}

bool Session::Decrypt(std::string_view payload, std::string_view verification, std::string& plain) const {
  std::lock_guard<std::mutex> hold(lock_);
  return sessionKey_ && Open(*sessionKey_, payload, verification, plain);
}

}  // namespace nexcrypt
