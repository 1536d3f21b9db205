// The descriptor maker's side of the password cipher, written apart from
// the program's: Triple-DES CBC with padding, key and IV given as the
// exact bytes, Base64 without line breaks.
#pragma once

#include <string>
#include <string_view>

namespace engb::test {

// key: 24 bytes, iv: 8 bytes. Base64 of the ciphertext, or empty on error.
std::string EncryptPassword(std::string_view password, std::string_view key, std::string_view iv);
std::string Base64(std::string_view bytes);
std::string Unbase64(std::string_view text);

}  // namespace engb::test
