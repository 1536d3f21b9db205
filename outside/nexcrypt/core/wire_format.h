// The wire rules of the crypto library, shared by both peers of a channel:
//
//   public key text   standard Base64 of the 32-byte raw X25519 public key
//   session key       HKDF-SHA256(X25519 shared secret, empty salt,
//                     info "nexcrypt v1", 32 bytes); an all-zero shared
//                     secret (a low-order peer key) is refused
//   payload text      standard Base64 of (12-byte nonce || AES-256-GCM
//                     ciphertext), a fresh random nonce per message, no
//                     additional authenticated data
//   verification text standard Base64 of the 16-byte GCM tag
//
// Base64 is the standard alphabet with "=" padding, no line breaks; a text
// that is not in canonical form is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nexcrypt {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr char kHkdfInfo[] = "nexcrypt v1";

using RawKey = std::array<std::uint8_t, kKeyBytes>;
using Nonce = std::array<std::uint8_t, kNonceBytes>;

}  // namespace nexcrypt
