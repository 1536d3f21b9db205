// Splitting a byte stream into the pieces in which it arrives, so that a
// harness feeds a parser the way a socket or a pipe would: the sizes come
// from a small generator seeded by the input, so every input splits the same
// way each time it runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engb::fuzz {

class PieceSizes {
 public:
  // Sizes from 1 to largest.
  PieceSizes(std::uint32_t seed, std::size_t largest) : state_(seed * 2654435761u + 1), largest_(largest) {}

  std::size_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return 1 + state_ % largest_;
  }

 private:
  std::uint32_t state_;
  std::size_t largest_;
};

}  // namespace engb::fuzz
