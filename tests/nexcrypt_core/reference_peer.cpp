/*
 * A second implementation of the message rules, built on OpenSSL, for tests to compare nexcrypt
 * with. UsePeer decodes the other side's key, computes the X25519 shared secret and derives the
 * session key with HKDF-SHA256. Seal and Open then use that key with AES-256-GCM. The payload is
 * the Base64 of nonce and ciphertext, and the 16-byte tag travels separately.
 */
#include "tests/nexcrypt_core/reference_peer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace reference {
namespace {

EVP_PKEY* Key(void* key) { return static_cast<EVP_PKEY*>(key); }

Bytes HmacSha256(const Bytes& key, const Bytes& data) {
  Bytes out(32);
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &size);
  out.resize(size);
  return out;
}

// RFC 5869 with one block of output: PRK = HMAC(salt, IKM); OKM = HMAC(PRK, info || 0x01).
Bytes Hkdf32(const Bytes& secret, const std::string& info) {
  const Bytes prk = HmacSha256(Bytes(32, 0), secret);  // an empty salt is a hash-length run of zeros
  Bytes block(info.begin(), info.end());
  block.push_back(0x01);
  return HmacSha256(prk, block);
}

std::optional<Bytes> Unbase64(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, so the size is corrected below: "Zg==" decodes
  // to 3 bytes, and the two padding characters bring that down to 1.
  Bytes out(text.size() / 4 * 3 + 1);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(n);
  if (!text.empty() && text.back() == '=') --size;
  if (text.size() > 1 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  // Encoding again catches spellings the decoder tolerates. "Zh==" gives the same byte as "Zg==",
  // but only the latter matches its own encoding.
  if (Base64(out) != text) return std::nullopt;
  return out;
}

}  // namespace

Bytes FromHex(const std::string& hex) {
  Bytes out;
  // Takes two digits at a time; a single digit left at the end is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string Base64(const Bytes& bytes) {
  // The extra byte is for the NUL that EVP_EncodeBlock appends. For 32 bytes that makes 4 * 11 + 1
  // = 45, cut back to 44 below.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// An empty private key asks for a fresh random pair; a given one makes the peer's keys repeatable.
Peer::Peer(const Bytes& privateKey) {
  if (!privateKey.empty()) {
    key_ = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size());
  } else {
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
  }
}

Peer::~Peer() { EVP_PKEY_free(Key(key_)); }

Bytes Peer::PublicKey() const {
  Bytes out(32);
  std::size_t size = out.size();
  if (key_ == nullptr || EVP_PKEY_get_raw_public_key(Key(key_), out.data(), &size) != 1) return {};
  out.resize(size);
  return out;
}

Bytes Peer::SharedSecret(const Bytes& peerPublicKey) const {
  EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey.data(), peerPublicKey.size());
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(Key(key_), nullptr);
  Bytes out(32);
  std::size_t size = out.size();
  // The chain stops at the first failure, and both objects are freed either way, since OpenSSL's
  // free functions accept null.
  const bool ok = peer != nullptr && ctx != nullptr && EVP_PKEY_derive_init(ctx) == 1 &&
                  EVP_PKEY_derive_set_peer(ctx, peer) == 1 && EVP_PKEY_derive(ctx, out.data(), &size) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  if (!ok) return {};
  out.resize(size);
  return out;
}

bool Peer::UsePeer(const std::string& peerPublicKeyText) {
  const auto peer = Unbase64(peerPublicKeyText);
  if (!peer || peer->size() != 32) return false;
  const Bytes secret = SharedSecret(*peer);
  // X25519 yields an all-zero secret for certain peer keys whatever the private key is, so such a
  // key is refused. sessionKey_ is set only after these checks, so a refused key leaves an earlier
  // one in force.
  if (secret.size() != 32 || secret == Bytes(32, 0)) return false;
  sessionKey_ = Hkdf32(secret, "nexcrypt v1");
  return true;
}

// UsePeer must have succeeded first, and the nonce must have 12 bytes, the length OpenSSL assumes
// for GCM unless told otherwise.
Peer::Sealed Peer::Seal(const std::string& plain, const Bytes& nonce) const {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes message = nonce;
  message.resize(nonce.size() + plain.size());
  Bytes tag(16);
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, sessionKey_.data(), nonce.data());
  EVP_EncryptUpdate(ctx, message.data() + nonce.size(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, message.data() + nonce.size() + n, &n);
  // The tag covers the whole ciphertext, so it can be fetched only after the final step.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  EVP_CIPHER_CTX_free(ctx);
  return {Base64(message), Base64(tag)};
}

std::optional<std::string> Peer::Open(const std::string& payload, const std::string& verification) const {
  const auto message = Unbase64(payload);
  auto tag = Unbase64(verification);
  // 12 bytes is the smallest message: a nonce with an empty text behind it.
  if (!message || !tag || message->size() < 12 || tag->size() != 16 || sessionKey_.empty()) return std::nullopt;
  std::string plain(message->size() - 12, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  int tail = 0;
  // The tag has to be set before the final step, which is where GCM compares it. Until then the
  // decrypted bytes are unverified, so plain is returned only if the whole chain succeeds.
  const bool ok =
      EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, sessionKey_.data(), message->data()) == 1 &&
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n, message->data() + 12,
                        static_cast<int>(plain.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag->data()) == 1 &&
      EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return plain;
}

}  // namespace reference
