// The key state behind one context of the crypto library: this side's key
// pair, made when the session is created, and the session key agreed with
// the peer once a peer public key was accepted.
//
// All operations may be called from several threads at once; they are
// serialised by the session's own lock.
#pragma once

#include "outside/nexcrypt/core/key_agreement.h"
#include "outside/nexcrypt/core/sealed_text.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace nexcrypt {

class Session {
 public:
  // A session with a fresh key pair; null when key generation fails.
  static std::unique_ptr<Session> Create();
  // A session with a given private key (known-answer tests).
  static std::unique_ptr<Session> WithPrivateKey(const RawKey& privateKey);

  // This side's public key text.
  const std::string& PublicKeyText() const { return publicKeyText_; }

  // Accepts the peer's public key text: canonical Base64 of exactly 32 bytes
  // whose shared secret with this side is not all zero. The accepted key
  // replaces an earlier one; a refused key changes nothing.
  bool UsePeerPublicKey(std::string_view text);
  bool HasPeer() const;

  // Seals plain under the session key with a fresh random nonce. False
  // before a peer key was accepted.
  bool Encrypt(std::string_view plain, SealedText& sealed) const;
  // The same with a given nonce (known-answer tests only).
  bool EncryptWithNonce(std::string_view plain, const Nonce& nonce, SealedText& sealed) const;
  // Opens a sealed text. False before a peer key was accepted and on any
  // Base64, length or tag error.
  bool Decrypt(std::string_view payload, std::string_view verification, std::string& plain) const;

 private:
  explicit Session(KeyPair keys);

  const KeyPair keys_;
  std::string publicKeyText_;
  mutable std::mutex lock_;
  std::optional<SessionKey> sessionKey_;  // guarded by lock_
};

}  // namespace nexcrypt
