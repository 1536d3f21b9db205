// The exports of nexcrypt.dll: C entry points over the process-wide context
// table. Every output pointer is set (null on failure) whenever it is given;
// returned texts are allocated here and freed by crypto_release_string.
#include "common/outside/nexcrypt.h"
#include "outside/nexcrypt/core/context_table.h"

#include <openssl/crypto.h>

#include <cstring>
#include <new>
#include <type_traits>

using nexcrypt::Context;

extern "C" {
Context NEXCRYPT_CALL crypto_init();
void NEXCRYPT_CALL crypto_down(Context context);
bool NEXCRYPT_CALL crypto_get_my_pubkey(Context context, char** publicKey);
bool NEXCRYPT_CALL crypto_use_opponent_pubkey(Context context, const char* peerPublicKey);
bool NEXCRYPT_CALL crypto_encrypt_string(Context context, const char* plain, char** payload, char** verification);
bool NEXCRYPT_CALL crypto_decrypt_string(Context context, const char* payload, char** plain,
                                         const char* verification);
void NEXCRYPT_CALL crypto_release_string(char* text);
}

// The exports have exactly the types the callers look them up as.
static_assert(std::is_same_v<decltype(&crypto_init), nexcrypt::CryptoInitFn>);
static_assert(std::is_same_v<decltype(&crypto_down), nexcrypt::CryptoDownFn>);
static_assert(std::is_same_v<decltype(&crypto_get_my_pubkey), nexcrypt::CryptoGetMyPubkeyFn>);
static_assert(std::is_same_v<decltype(&crypto_use_opponent_pubkey), nexcrypt::CryptoUseOpponentPubkeyFn>);
static_assert(std::is_same_v<decltype(&crypto_encrypt_string), nexcrypt::CryptoEncryptStringFn>);
static_assert(std::is_same_v<decltype(&crypto_decrypt_string), nexcrypt::CryptoDecryptStringFn>);
static_assert(std::is_same_v<decltype(&crypto_release_string), nexcrypt::CryptoReleaseStringFn>);

namespace {

// OpenSSL is started before the table exists, so that its clean-up at
// unload runs after the table (and every key in it) is gone.
nexcrypt::ContextTable& Contexts() {
  static nexcrypt::ContextTable table = (OPENSSL_init_crypto(0, nullptr), nexcrypt::ContextTable());
  return table;
}

// A copy of text for the caller, or null when memory is short.
char* HandOut(const std::string& text) {
  char* copy = new (std::nothrow) char[text.size() + 1];
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

Context NEXCRYPT_CALL crypto_init() {
  std::shared_ptr<nexcrypt::Session> session = nexcrypt::Session::Create();
  return Contexts().Add(std::move(session));
}

void NEXCRYPT_CALL crypto_down(Context context) { Contexts().Remove(context); }

bool NEXCRYPT_CALL crypto_get_my_pubkey(Context context, char** publicKey) {
  if (publicKey == nullptr) return false;
  *publicKey = nullptr;
  const auto session = Contexts().Find(context);
  if (!session) return false;
  *publicKey = HandOut(session->PublicKeyText());
  return *publicKey != nullptr;
}

bool NEXCRYPT_CALL crypto_use_opponent_pubkey(Context context, const char* peerPublicKey) {
  const auto session = Contexts().Find(context);
  return session && peerPublicKey != nullptr && session->UsePeerPublicKey(peerPublicKey);
}

bool NEXCRYPT_CALL crypto_encrypt_string(Context context, const char* plain, char** payload, char** verification) {
  if (payload == nullptr || verification == nullptr) return false;
  *payload = nullptr;
  *verification = nullptr;
  const auto session = Contexts().Find(context);
  nexcrypt::SealedText sealed;
  if (!session || plain == nullptr || !session->Encrypt(plain, sealed)) return false;
  *payload = HandOut(sealed.payload);
  *verification = HandOut(sealed.verification);
  if (*payload != nullptr && *verification != nullptr) return true;
  crypto_release_string(*payload);
  crypto_release_string(*verification);
  *payload = nullptr;
  *verification = nullptr;
  return false;
}

bool NEXCRYPT_CALL crypto_decrypt_string(Context context, const char* payload, char** plain,
                                         const char* verification) {
  if (plain == nullptr) return false;
  *plain = nullptr;
  const auto session = Contexts().Find(context);
  if (!session || payload == nullptr || verification == nullptr) return false;
  std::string text;
  if (!session->Decrypt(payload, verification, text)) return false;
  *plain = HandOut(text);
  OPENSSL_cleanse(text.data(), text.size());
  return *plain != nullptr;
}

// Texts may hold decrypted messages: wiped before they are freed.
void NEXCRYPT_CALL crypto_release_string(char* text) {
  if (text == nullptr) return;
  OPENSSL_cleanse(text, std::strlen(text));
  delete[] text;
}
