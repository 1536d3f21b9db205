/*
 * Derives a PBKDF2 hash from a password and a salt, either with a new random salt or with the salt
 * and iteration count of a stored hash. Both paths go through Derive, so creating and checking
 * compute the hash in the same way.
 */
#include "outside/rulestore/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace rulestore {
namespace {

bool Derive(std::string_view password, int iterations, const std::vector<unsigned char>& salt,
            std::vector<unsigned char>& hash) {
  // OpenSSL takes the lengths as int, so larger sizes are refused before the casts.
  if (iterations < 1 || salt.empty() || password.size() > INT_MAX || salt.size() > INT_MAX) return false;
  hash.assign(kPasswordHashBytes, 0);
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(hash.size()),
                           hash.data()) == 1;
}

}  // namespace

bool HashNewPassword(std::string_view password, PasswordHash& out) {
  out.iterations = kPasswordIterations;
  out.salt.assign(kPasswordSaltBytes, 0);
  if (RAND_bytes(out.salt.data(), static_cast<int>(out.salt.size())) != 1) return false;
  return Derive(password, out.iterations, out.salt, out.hash);
}

PasswordCheck CheckPassword(std::string_view password, const PasswordHash& stored) {
  std::vector<unsigned char> hash;
  // The size test comes first because the comparison below reads as many bytes from the stored
  // hash as from the derived one.
  if (stored.hash.size() != kPasswordHashBytes || !Derive(password, stored.iterations, stored.salt, hash)) {
    return PasswordCheck::kFailed;
  }
  // CRYPTO_memcmp takes the same time wherever the first difference lies.
  return CRYPTO_memcmp(hash.data(), stored.hash.data(), hash.size()) == 0 ? PasswordCheck::kMatch
                                                                          : PasswordCheck::kMismatch;
}

}  // namespace rulestore
