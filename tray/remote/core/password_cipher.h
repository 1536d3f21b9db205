// The web API password of a session descriptor: field 5 is Base64 of the
// password encrypted with Triple-DES (three keys, EDE) in CBC mode with
// standard block padding. The 24-byte key is field 2 followed by field 3,
// the 8-byte IV field 3 followed by field 2; each is cut to its length or
// filled up with kKeyFiller. Key and IV are made for each decryption from
// the descriptor and wiped afterwards.
#pragma once

#include "tray/remote/core/secret_text.h"
#include "tray/remote/core/session_descriptor.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace engb::remote {

inline constexpr std::size_t kCipherKeyLength = 24;
inline constexpr std::size_t kCipherIvLength = 8;
// At most this many decoded bytes of field 5 are decrypted.
inline constexpr std::size_t kMaxCipherBytes = 256;

// Key and IV; wiped when destroyed.
struct CipherKey {
  std::array<unsigned char, kCipherKeyLength> key{};
  std::array<unsigned char, kCipherIvLength> iv{};

  CipherKey() = default;
  CipherKey(const CipherKey&) = delete;
  CipherKey& operator=(const CipherKey&) = delete;
  ~CipherKey();
};

// Builds key and IV from the two key parts (fields 2 and 3).
void BuildCipherKey(std::string_view firstPart, std::string_view secondPart, CipherKey& out);

// Decrypts field 5 of a usable descriptor into password (the text up to its
// first NUL). False, with password empty, when the descriptor has no field 3
// or 5, field 5 is not Base64 or decodes to nothing, or the decryption
// fails (a wrong key shows as bad padding).
bool DecryptPassword(const SessionDescriptor& descriptor, SecretText& password);

}  // namespace engb::remote
