// Whole files read as bytes (the JSON files kivsim sends or answers with).
#pragma once

#include <optional>
#include <string>

namespace engb::kivsim {

// The content of the file at a UTF-8 path, without a leading UTF-8 byte-order
// mark; nothing when it cannot be read.
std::optional<std::string> ReadTextFile(const std::string& path);

}  // namespace engb::kivsim
