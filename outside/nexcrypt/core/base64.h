// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) through
// OpenSSL's block codec, with the strict checks the block decoder leaves to
// its caller: the length is a multiple of 4, only alphabet characters before
// at most two trailing "=", and the text is the canonical encoding of what
// it decodes to (no stray bits in the last character).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nexcrypt {

// False only when the data is too large for the codec.
bool Base64Encode(const std::uint8_t* data, std::size_t size, std::string& text);

// The decoded bytes, or nothing when the text is not canonical Base64.
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace nexcrypt
