/*
 * Converts between bytes and Base64 text with OpenSSL's block functions. Decoding checks the text
 * first, then encodes its own result again and compares, so it depends on the encoder being exact.
 */
#include "outside/nexcrypt/core/base64.h"

#include <openssl/evp.h>

#include <climits>

namespace nexcrypt {
namespace {

bool IsAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

bool Base64Encode(const std::uint8_t* data, std::size_t size, std::string& text) {
  // Keeps the text length within int: INT_MAX / 4 whole groups of 3 bytes give 2147483644
  // characters.
  if (size > static_cast<std::size_t>(INT_MAX / 4) * 3) return false;
  const std::size_t chars = (size + 2) / 3 * 4;
  std::string out(chars + 1, '\0');  // the codec writes a terminator
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  if (written < 0 || static_cast<std::size_t>(written) != chars) return false;
  out.resize(chars);
  text = std::move(out);
  return true;
}

std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  if (text.empty()) return std::vector<std::uint8_t>();
  std::size_t padding = 0;
  // The text holds at least 4 characters here, so looking at the last but one is in range.
  if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (!IsAlphabet(text[i])) return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (decoded < 0 || static_cast<std::size_t>(decoded) != bytes.size()) return std::nullopt;
  // The block decoder turns padding into zero bytes: "TQ==" yields 3 bytes, of which 2 are cut,
  // leaving "M".
  bytes.resize(bytes.size() - padding);
  // Unused bits of the last character must be zero: only the canonical
  // spelling of these bytes is accepted.
  std::string canonical;
  if (!Base64Encode(bytes.data(), bytes.size(), canonical) || canonical != text) return std::nullopt;
  return bytes;
}

}  // namespace nexcrypt
