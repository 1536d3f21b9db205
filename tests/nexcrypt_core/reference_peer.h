// A second, independent implementation of the crypto library's wire rules,
// written directly against OpenSSL (HKDF spelled out with HMAC), for tests
// that pin the wire format and check that either side can be replaced. It
// shares no code with the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reference {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex);
std::string Base64(const Bytes& bytes);

class Peer {
 public:
  // privateKey: 32 bytes; empty: a fresh random key.
  explicit Peer(const Bytes& privateKey = {});
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  Bytes PublicKey() const;
  std::string PublicKeyText() const { return Base64(PublicKey()); }

  // X25519 shared secret with the peer's raw key (empty on failure).
  Bytes SharedSecret(const Bytes& peerPublicKey) const;
  // Takes the peer's public key text and derives the session key.
  bool UsePeer(const std::string& peerPublicKeyText);
  const Bytes& sessionKey() const { return sessionKey_; }

  struct Sealed {
    std::string payload;
    std::string verification;
  };
  Sealed Seal(const std::string& plain, const Bytes& nonce) const;
  std::optional<std::string> Open(const std::string& payload, const std::string& verification) const;

 private:
  void* key_ = nullptr;  // EVP_PKEY
  Bytes sessionKey_;
};

}  // namespace reference
