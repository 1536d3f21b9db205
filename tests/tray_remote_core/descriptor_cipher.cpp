/*
 * Makes encrypted descriptors for tests with OpenSSL, to be read back by the program's own
 * decryption. MakeDescriptor derives key and IV from two of the fields, EncryptPassword runs the
 * cipher, and Base64 turns the result into field text; Unbase64 goes the other way for tests that
 * need the raw ciphertext. A failed encryption or decoding gives an empty string, so callers must
 * check for that themselves.
 */
#include "tests/tray_remote_core/descriptor_cipher.h"

#include <openssl/evp.h>

#include <vector>

namespace engb::test {

std::string Base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // appends: 16 bytes need 4 * 6 + 1 = 25, and n is 24 without the NUL.
  std::vector<unsigned char> text(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(n));
}

std::string Unbase64(std::string_view text) {
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return {};
  // Padding is counted as decoded bytes: 24 characters ending in "==" give 18, and the loop takes
  // off 2 to leave 16.
  size_t length = static_cast<size_t>(n);
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --length;  // EVP_DecodeBlock keeps padding
  return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

std::string EncryptPassword(std::string_view password, std::string_view key, std::string_view iv) {
  // OpenSSL gets bare pointers and reads 24 and 8 bytes whatever the views hold, so shorter ones
  // would be read past their end.
  if (key.size() != 24 || iv.size() != 8) return {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Padding adds 1 to 8 bytes, so 16 spare ones are enough: 11 bytes become 16, and 16 become 24.
  std::vector<unsigned char> out(password.size() + 16);
  int n = 0, last = 0;
  const bool ok =
      EVP_EncryptInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) == 1 &&
      EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(password.data()),
                        static_cast<int>(password.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx, out.data() + n, &last) == 1;
  // Freed before the result is checked, so a failed step does not leak the context.
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return {};
  return Base64(std::string_view(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n + last)));
}

std::string MakeDescriptor(const std::string& name, const std::string& databaseId, const std::string& keyPart,
                           const std::string& user, const std::string& password, const std::string& start) {
  // With "8842" and "k7Q" the key is "8842k7Q" and seventeen zeros, and the IV is "k7Q88420".
  std::string key = databaseId + keyPart, iv = keyPart + databaseId;
  key.resize(24, '0');
  iv.resize(8, '0');
  std::string descriptor = "S|" + name + "|" + databaseId + "|" + keyPart + "|" + user + "|" +
                           EncryptPassword(password, key, iv);
  if (!start.empty()) descriptor += "|" + start;
  return descriptor;
}

}  // namespace engb::test
