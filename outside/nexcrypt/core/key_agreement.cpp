/*
 * Makes X25519 key pairs and combines one with a peer's public key into a session key. Both
 * factories return a pair only once its public half has been read back from OpenSSL. Agree
 * computes the shared secret and passes it through HKDF, so callers never receive the raw secret.
 * A failing step gives an empty result, not a partial key.
 */
#include "outside/nexcrypt/core/key_agreement.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

namespace nexcrypt {
namespace {

// HKDF-SHA256 of the shared secret with an empty salt.
std::optional<SessionKey> DeriveSessionKey(const std::uint8_t* secret, std::size_t secretSize) {
  EvpKdfPtr kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) return std::nullopt;
  EvpKdfCtxPtr ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return std::nullopt;
  char digest[] = "SHA256";
  // Digest length 0 lets OpenSSL measure the string itself; the info length leaves out the
  // terminator, which would otherwise change the derived key.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(secret), secretSize),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kHkdfInfo), sizeof(kHkdfInfo) - 1),
      OSSL_PARAM_construct_end(),
  };
  SessionKey key;
  if (EVP_KDF_derive(ctx.get(), key.data(), key.size(), params) != 1) return std::nullopt;
  return key;
}

// Reads every byte instead of stopping at the first nonzero one, so the loop count does not depend
// on the secret.
bool AllZero(const std::uint8_t* bytes, std::size_t size) {
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < size; ++i) any |= bytes[i];
  return any == 0;
}

}  // namespace

// A plain memset could be optimised away just before the storage dies; OPENSSL_cleanse is not.
SessionKey::~SessionKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::optional<KeyPair> KeyPair::Generate() {
  EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return std::nullopt;
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_keygen(ctx.get(), &raw) != 1) return std::nullopt;
  KeyPair pair{EvpPkeyPtr(raw)};
  if (!pair.ReadPublicKey()) return std::nullopt;
  return pair;
}

std::optional<KeyPair> KeyPair::FromPrivateKey(const RawKey& privateKey) {
  EvpPkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
  if (!key) return std::nullopt;
  KeyPair pair{std::move(key)};
  if (!pair.ReadPublicKey()) return std::nullopt;
  return pair;
}

bool KeyPair::ReadPublicKey() {
  // Goes in as the buffer's capacity and comes back as the length written, which must fill the
  // array.
  std::size_t size = public_.size();
  return EVP_PKEY_get_raw_public_key(key_.get(), public_.data(), &size) == 1 && size == public_.size();
}

std::optional<SessionKey> KeyPair::Agree(const RawKey& peerPublicKey) const {
  EvpPkeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey.data(), peerPublicKey.size()));
  if (!peer) return std::nullopt;
  EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) {
    return std::nullopt;
  }
  SessionKey secret;  // the shared secret, wiped on return
  std::size_t size = secret.size();
  if (EVP_PKEY_derive(ctx.get(), secret.data(), &size) != 1 || size != secret.size()) return std::nullopt;
  // Some peer keys force an all-zero secret whatever our private key is; a session key derived
  // from it would be predictable.
  if (AllZero(secret.data(), size)) return std::nullopt;
  return DeriveSessionKey(secret.data(), size);
}

}  // namespace nexcrypt
