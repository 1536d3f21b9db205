/*
 * Recovers the password from three descriptor fields: two are mixed into key and IV, the third is
 * decoded from Base64 and decrypted. Plain text exists only in SecretText buffers, and the result
 * is moved to the caller after the last check has passed.
 */
#include "tray/remote/core/password_cipher.h"

#include "common/core/scope_exit.h"
#include "tray/remote/core/remote_settings.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace engb::remote {

namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// first + second, cut to out's length or filled with the filler.
template <std::size_t N>
void Fill(std::string_view first, std::string_view second, std::array<unsigned char, N>& out) {
  // n runs on across both parts. For the 8-byte IV, a first part "abcdef" and a second part
  // "12345" give "abcdef12"; with "1" as second part one filler follows.
  std::size_t n = 0;
  for (std::string_view part : {first, second}) {
    for (std::size_t i = 0; i < part.size() && n < N; ++i) out[n++] = static_cast<unsigned char>(part[i]);
  }
  while (n < N) out[n++] = static_cast<unsigned char>(kKeyFiller);
}

// Standard Base64 without line breaks; empty on any error.
std::vector<unsigned char> DecodeBase64(std::string_view text) {
  std::vector<unsigned char> bytes;
  // OpenSSL takes lengths as int, so larger texts are refused before the cast.
  if (text.empty() || text.size() > INT_MAX / 2) return bytes;
  EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
  if (ctx == nullptr) return bytes;
  auto free = scope_exit([ctx] { EVP_ENCODE_CTX_free(ctx); });
  // Room for three bytes per group of four characters, plus one spare group: 8 characters reserve
  // 9 bytes and decode to at most 6.
  bytes.resize(text.size() / 4 * 3 + 3);
  int written = 0, last = 0;
  EVP_DecodeInit(ctx);
  // EVP_DecodeUpdate returns 0 at the end of the data, so only a negative value is an error.
  // EVP_DecodeFinal rejects characters left over from an incomplete group.
  if (EVP_DecodeUpdate(ctx, bytes.data(), &written, reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int>(text.size())) < 0 ||
      EVP_DecodeFinal(ctx, bytes.data() + written, &last) != 1) {
    bytes.clear();
    return bytes;
  }
  bytes.resize(static_cast<std::size_t>(written + last));
  return bytes;
}

}  // namespace

// OPENSSL_cleanse is used because a plain memset on dying objects may be optimized away.
CipherKey::~CipherKey() {
  OPENSSL_cleanse(key.data(), key.size());
  OPENSSL_cleanse(iv.data(), iv.size());
}

void BuildCipherKey(std::string_view firstPart, std::string_view secondPart, CipherKey& out) {
  Fill(firstPart, secondPart, out.key);
  Fill(secondPart, firstPart, out.iv);
}

bool DecryptPassword(const SessionDescriptor& descriptor, SecretText& password) {
  // Wiped up front, so every false return below leaves the caller's password empty.
  password.Wipe();
  const std::string* first = descriptor.Field(kFieldDatabaseId);
  const std::string* second = descriptor.Field(kFieldKeyPart);
  const std::string* encrypted = descriptor.Field(kFieldPassword);
  if (first == nullptr || second == nullptr || encrypted == nullptr) return false;

  std::vector<unsigned char> cipher = DecodeBase64(*encrypted);
  if (cipher.empty()) return false;
  if (cipher.size() > kMaxCipherBytes) cipher.resize(kMaxCipherBytes);

  CipherKey key;
  BuildCipherKey(*first, *second, key);
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  // EVP_DecryptUpdate may write up to one block more than its input, hence the extra length.
  SecretText plain(cipher.size() + EVP_MAX_BLOCK_LENGTH);
  auto* out = reinterpret_cast<unsigned char*>(plain.Room());
  int written = 0, last = 0;
  // The chain stops at the first failure, so a null context is never used. The final call checks
  // the padding and appends the rest behind the bytes already written.
  const bool ok = ctx != nullptr &&
                  EVP_DecryptInit_ex(ctx.get(), EVP_des_ede3_cbc(), nullptr, key.key.data(), key.iv.data()) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), out, &written, cipher.data(), static_cast<int>(cipher.size())) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), out + written, &last) == 1;
  if (!ok) return false;  // plain and key wipe themselves
  const std::size_t length = static_cast<std::size_t>(written + last);
  // find gives npos when there is no NUL, and min then picks length. For 8 decrypted bytes with a
  // NUL at index 5, the password keeps 5.
  plain.Truncate(std::min(length, plain.View().substr(0, length).find('\0')));
  password = std::move(plain);
  return true;
}

}  // namespace engb::remote
