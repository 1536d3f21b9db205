// AES-256-GCM sealing of one text under a session key, in the library's text
// form: payload = Base64(nonce || ciphertext), verification = Base64(tag).
#pragma once

#include "outside/nexcrypt/core/key_agreement.h"

#include <string>
#include <string_view>

namespace nexcrypt {

struct SealedText {
  std::string payload;
  std::string verification;
};

// Seals plain with the given nonce; the caller never reuses a nonce under
// one key (the library draws a fresh random one per message).
bool Seal(const SessionKey& key, const Nonce& nonce, std::string_view plain, SealedText& sealed);

// Opens a sealed text. False on any Base64, length or tag error, and when
// the opened text holds a NUL character (it could not be handed on as a
// NUL-terminated text).
bool Open(const SessionKey& key, std::string_view payload, std::string_view verification, std::string& plain);

}  // namespace nexcrypt
