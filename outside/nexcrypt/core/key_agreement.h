// X25519 key pair of one side and the session key it agrees on with a peer.
//
// KeyPair owns the private key; it is made once (fresh, or from a given
// private key for known-answer tests) and not changed afterwards, so its
// const operations may run on several threads.
#pragma once

#include "outside/nexcrypt/core/openssl_ptr.h"
#include "outside/nexcrypt/core/wire_format.h"

#include <optional>

namespace nexcrypt {

// A 32-byte secret that wipes itself.
class SessionKey {
 public:
  SessionKey() = default;
  SessionKey(const SessionKey& other) = default;
  SessionKey& operator=(const SessionKey& other) = default;
  ~SessionKey();
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return kKeyBytes; }

 private:
  RawKey bytes_{};
};

class KeyPair {
 public:
  static std::optional<KeyPair> Generate();
  static std::optional<KeyPair> FromPrivateKey(const RawKey& privateKey);

  const RawKey& publicKey() const { return public_; }

  // X25519 with the peer's raw public key, then HKDF-SHA256 (empty salt,
  // info "nexcrypt v1"). Nothing when the shared secret is all zero (a
  // low-order peer key) or a step fails.
  std::optional<SessionKey> Agree(const RawKey& peerPublicKey) const;

 private:
  explicit KeyPair(EvpPkeyPtr key) : key_(std::move(key)) {}
  bool ReadPublicKey();

  EvpPkeyPtr key_;
  RawKey public_{};
};

}  // namespace nexcrypt
