// The records that the appending cases write, from this process and from
// common_child: "TAG N" padded with dots to a length that varies with N, so
// that one record landing on another shows as a lost or a torn line.
#pragma once

#include <string>

namespace engb::test {

inline std::string AppendRecord(const std::string& tag, int n) {
  return tag + " " + std::to_string(n) + " " + std::string(static_cast<size_t>(n % 41), '.') + "\n";
}

}  // namespace engb::test
