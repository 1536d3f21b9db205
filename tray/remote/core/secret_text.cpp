/*
 * Keeps secret characters in one buffer of fixed capacity and overwrites all of it before release
 * or reuse.
 */
#include "tray/remote/core/secret_text.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace engb::remote {

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    // The move frees the old buffer, so it is wiped beforehand.
    Wipe();
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

bool SecretText::Append(std::string_view text) {
  // Refuses text that does not fit: growing would reallocate and leave an unwiped copy behind.
  if (text.size() > bytes_.capacity() - bytes_.size()) return false;
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return true;
}

char* SecretText::Room() {
  bytes_.resize(bytes_.capacity());
  return bytes_.data();
}

void SecretText::Truncate(std::size_t length) { bytes_.resize(std::min(length, bytes_.size())); }

void SecretText::Wipe() {
  if (bytes_.capacity() > 0) {
    // Grown to full capacity first, so bytes cut off by Truncate are overwritten too.
    bytes_.resize(bytes_.capacity());
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
  }
  bytes_.clear();
}

void WipeText(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

}  // namespace engb::remote
