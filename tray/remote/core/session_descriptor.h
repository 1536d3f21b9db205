// The remote-support session descriptor: a narrow text of fields separated
// by "|". Empty pieces are dropped (consecutive separators count as one),
// and fields are numbered from 0 over the pieces that remain.
//
//   1 display name (ANSI code page)   4 web API user name
//   2 database id, first key part     5 encrypted password (Base64)
//   3 second key part                 6 connection start (seconds since 1970)
//
// A descriptor without field 3 is not usable: it is never queried or shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engb::remote {

enum DescriptorField : std::size_t {
  kFieldName = 1,
  kFieldDatabaseId = 2,
  kFieldKeyPart = 3,
  kFieldUser = 4,
  kFieldPassword = 5,
  kFieldStart = 6,
};

// The display name (field 1) is shown as a wide text of at most this many
// characters.
inline constexpr std::size_t kMaxNameChars = 255;

class SessionDescriptor {
 public:
  // The text ends at its first NUL, if it has one.
  explicit SessionDescriptor(std::string_view text);

  // The field, or null when the descriptor has no such field. The pointer
  // lives as long as the descriptor, so a temporary one gives none.
  const std::string* Field(std::size_t index) const&;
  const std::string* Field(std::size_t index) const&& = delete;
  std::size_t FieldCount() const { return fields_.size(); }
  bool Usable() const { return Field(kFieldKeyPart) != nullptr; }

 private:
  std::vector<std::string> fields_;
};

}  // namespace engb::remote
