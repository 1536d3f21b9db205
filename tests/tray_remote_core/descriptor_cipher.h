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

// A whole descriptor as the descriptor maker writes it:
// "S|name|databaseId|keyPart|user|<encrypted password>|start". The key is
// databaseId + keyPart and the IV keyPart + databaseId, each cut or filled
// with '0' to 24 and 8 bytes. An empty start leaves field 6 out.
std::string MakeDescriptor(const std::string& name, const std::string& databaseId, const std::string& keyPart,
                           const std::string& user, const std::string& password, const std::string& start);

}  // namespace engb::test
