/*
 * Encrypts a text with AES-256-GCM into a pair of Base64 texts and turns such a pair back into the
 * text. Both directions set up their context through StartCipher and then run update, final and
 * the tag step, the tag being read after the final step when sealing and set before it when
 * opening. Results are built in locals and moved to the caller's object at the end, so a failed
 * call leaves that object as it was.
 */
#include "outside/nexcrypt/core/sealed_text.h"

#include "outside/nexcrypt/core/base64.h"

#include <openssl/crypto.h>

#include <climits>
#include <cstring>
#include <vector>

namespace nexcrypt {
namespace {

// Room for the nonce in front of the ciphertext, within the codecs' int sizes.
constexpr std::size_t kMaxPlainBytes = static_cast<std::size_t>(INT_MAX / 4) * 3 - kNonceBytes;

// The order matters: the cipher must be chosen before the nonce length can be set on it, and the
// length must stand before key and nonce are loaded.
bool StartCipher(EVP_CIPHER_CTX* ctx, bool encrypt, const SessionKey& key, const std::uint8_t* nonce) {
  return EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
         EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nonce, encrypt ? 1 : 0) == 1;
}

}  // namespace

bool Seal(const SessionKey& key, const Nonce& nonce, std::string_view plain, SealedText& sealed) {
  // The limit is 536870911 * 3 - 12 = 1610612721 bytes. With the nonce in front that makes
  // 1610612733 bytes, or 2147483644 Base64 characters, which still fits an int.
  if (plain.size() > kMaxPlainBytes) return false;
  EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !StartCipher(ctx.get(), true, key, nonce.data())) return false;

  // GCM ciphertext is as long as its plain text, so a 5-byte text gives a 17-byte message and 24
  // Base64 characters.
  std::vector<std::uint8_t> message(kNonceBytes + plain.size());
  std::memcpy(message.data(), nonce.data(), kNonceBytes);
  int written = 0;
  // An empty text skips the update but still gets a tag; its message is the nonce alone.
  if (!plain.empty() &&
      (EVP_EncryptUpdate(ctx.get(), message.data() + kNonceBytes, &written,
                         reinterpret_cast<const std::uint8_t*>(plain.data()), static_cast<int>(plain.size())) != 1 ||
       static_cast<std::size_t>(written) != plain.size())) {
    return false;
  }
  int tail = 0;
  // GCM has no padding to flush, so the final step adds no bytes; it completes the tag, which can
  // be read only after it.
  if (EVP_EncryptFinal_ex(ctx.get(), message.data() + kNonceBytes + written, &tail) != 1 || tail != 0) return false;
  std::uint8_t tag[kTagBytes];
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) != 1) return false;

  SealedText out;
  if (!Base64Encode(message.data(), message.size(), out.payload) ||
      !Base64Encode(tag, sizeof(tag), out.verification)) {
    return false;
  }
  sealed = std::move(out);
  return true;
}

bool Open(const SessionKey& key, std::string_view payload, std::string_view verification, std::string& plain) {
  const auto message = Base64Decode(payload);
  const auto tag = Base64Decode(verification);
  // Exactly 12 bytes is valid and means an empty text. The tag length must be exact because 16
  // bytes are read from it below.
  if (!message || !tag || message->size() < kNonceBytes || tag->size() != kTagBytes) return false;

  EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !StartCipher(ctx.get(), false, key, message->data())) return false;
  const std::size_t size = message->size() - kNonceBytes;
  std::string out(size, '\0');
  int written = 0;
  if (size > 0 &&
      (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<std::uint8_t*>(out.data()), &written,
                         message->data() + kNonceBytes, static_cast<int>(size)) != 1 ||
       static_cast<std::size_t>(written) != size)) {
    return false;
  }
  // The tag is checked by the final step; nothing is handed out before it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          const_cast<std::uint8_t*>(tag->data())) != 1) {
    return false;
  }
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<std::uint8_t*>(out.data()) + written, &tail) != 1 ||
      out.find('\0') != std::string::npos) {
    // At this point the buffer holds decrypted bytes that are being refused, so they are wiped
    // before the string frees its memory.
    OPENSSL_cleanse(out.data(), out.size());
    return false;
  }
  plain = std::move(out);
  return true;
}

}  // namespace nexcrypt
