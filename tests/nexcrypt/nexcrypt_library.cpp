/*
 * Wraps the exports of nexcrypt.dll so that tests work with std::string and std::optional. A call
 * that yields text copies it and then hands the library's buffer back through Release. A missing
 * export ends as a failed result, not as a call through null.
 */
#include "tests/nexcrypt/nexcrypt_library.h"

#include <gtest/gtest.h>

namespace engb::test {

NexcryptLibrary::NexcryptLibrary(const std::wstring& folder)
    : module_(::LoadLibraryW((folder + nexcrypt::kLibraryName).c_str())) {}

nexcrypt::Context NexcryptLibrary::Init() const {
  auto init = Export<nexcrypt::CryptoInitFn>(nexcrypt::kCryptoInit);
  // 0 stands for no context, so a missing export looks like a failed creation.
  return init != nullptr ? init() : 0;
}

void NexcryptLibrary::Down(nexcrypt::Context context) const {
  if (auto down = Export<nexcrypt::CryptoDownFn>(nexcrypt::kCryptoDown)) down(context);
}

void NexcryptLibrary::Release(char* text) const {
  if (auto release = Export<nexcrypt::CryptoReleaseStringFn>(nexcrypt::kCryptoReleaseString)) release(text);
}

std::optional<std::string> NexcryptLibrary::MyPublicKey(nexcrypt::Context context) const {
  auto get = Export<nexcrypt::CryptoGetMyPubkeyFn>(nexcrypt::kCryptoGetMyPubkey);
  // The value 1 is a marker that is never read through. If a failed call left it untouched, the
  // null check below would report it in the running test.
  char* key = reinterpret_cast<char*>(1);  // must be overwritten
  if (get == nullptr) return std::nullopt;
  const bool ok = get(context, &key);
  if (!ok) {
    EXPECT_EQ(key, nullptr) << "a failed call hands out no text";
    return std::nullopt;
  }
  std::string text = key;
  Release(key);
  return text;
}

bool NexcryptLibrary::UsePeer(nexcrypt::Context context, const char* key) const {
  auto use = Export<nexcrypt::CryptoUseOpponentPubkeyFn>(nexcrypt::kCryptoUseOpponentPubkey);
  return use != nullptr && use(context, key);
}

std::optional<NexcryptLibrary::Sealed> NexcryptLibrary::Encrypt(nexcrypt::Context context, const char* plain) const {
  auto encrypt = Export<nexcrypt::CryptoEncryptStringFn>(nexcrypt::kCryptoEncryptString);
  char* payload = reinterpret_cast<char*>(1);
  char* verification = reinterpret_cast<char*>(1);
  if (encrypt == nullptr) return std::nullopt;
  if (!encrypt(context, plain, &payload, &verification)) {
    EXPECT_EQ(payload, nullptr);
    EXPECT_EQ(verification, nullptr);
    return std::nullopt;
  }
  // Both texts must be copied before they are released, and each is a buffer of its own.
  Sealed sealed{payload, verification};
  Release(payload);
  Release(verification);
  return sealed;
}

std::optional<std::string> NexcryptLibrary::Decrypt(nexcrypt::Context context, const char* payload,
                                                    const char* verification) const {
  auto decrypt = Export<nexcrypt::CryptoDecryptStringFn>(nexcrypt::kCryptoDecryptString);
  char* plain = reinterpret_cast<char*>(1);
  if (decrypt == nullptr) return std::nullopt;
  // On failure nothing is released, because the output is expected to be null.
  if (!decrypt(context, payload, &plain, verification)) {
    EXPECT_EQ(plain, nullptr);
    return std::nullopt;
  }
  std::string text = plain;
  Release(plain);
  return text;
}

}  // namespace engb::test
