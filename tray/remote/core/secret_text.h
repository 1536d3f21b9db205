// SecretText: bytes of a secret (a password, a request body that carries
// one) in a buffer whose capacity is fixed when it is made, so the bytes are
// never copied by a reallocation, and which is wiped when it is emptied,
// replaced or destroyed. Moving hands the buffer over without copying it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engb::remote {

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::size_t capacity) { bytes_.reserve(capacity); }
  ~SecretText() { Wipe(); }
  SecretText(SecretText&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  // Appends when the text fits the capacity; false (and nothing appended)
  // when it does not.
  bool Append(std::string_view text);
  // Room to write into directly: the buffer grows to its capacity, and
  // Truncate then sets the length that was written.
  char* Room();
  void Truncate(std::size_t length);

  std::string_view View() const { return {bytes_.data(), bytes_.size()}; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t capacity() const { return bytes_.capacity(); }
  bool empty() const { return bytes_.empty(); }

  // Overwrites the whole buffer with zeros and empties it (the capacity stays).
  void Wipe();

 private:
  std::vector<char> bytes_;
};

// Overwrites the string's characters with zeros and empties it. For texts
// that were built in place with their final capacity reserved beforehand.
void WipeText(std::string& text);

}  // namespace engb::remote
