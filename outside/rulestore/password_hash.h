// Passwords that only need checking (the online-backup account's) are kept
// as salted PBKDF2-HMAC-SHA256 hashes; the clear text is never stored.
#pragma once

#include "outside/rulestore/core/policy_document.h"

#include <string_view>

namespace rulestore {

inline constexpr int kPasswordIterations = 600000;
inline constexpr size_t kPasswordSaltBytes = 16;
inline constexpr size_t kPasswordHashBytes = 32;

// A hash with a fresh random salt.
bool HashNewPassword(std::string_view password, PasswordHash& out);

enum class PasswordCheck { kMatch, kMismatch, kFailed };
PasswordCheck CheckPassword(std::string_view password, const PasswordHash& stored);

}  // namespace rulestore
