// Bytes as lower-case hexadecimal text and back: how journals and command
// lines carry binary message data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engb {

// Two lower-case digits per byte; empty for no bytes.
std::string HexFromBytes(const void* data, std::size_t size);

// Pairs of hexadecimal digits (either case); nothing when the text has an odd
// length or any other character.
std::optional<std::vector<std::uint8_t>> BytesFromHex(std::string_view text);

}  // namespace engb
