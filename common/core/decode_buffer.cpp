/*
 * Decodes into a buffer that is kept between calls, and runs the decoder a second time when the
 * reported length exceeds the capacity.
 */
#include "common/core/decode_buffer.h"

#include <algorithm>
#include <limits>

namespace engb::http {

namespace {

unsigned int Clamp32(std::size_t n) {
  return static_cast<unsigned int>(std::min<std::size_t>(n, std::numeric_limits<unsigned int>::max()));
}

}  // namespace

void DecodeBuffer::Allocate(std::size_t capacity) {
  bytes_.assign(capacity + 1, 0);
  capacity_ = capacity;
  allocated_ = true;
}

std::size_t DecodeBuffer::Decode(DecodeFunction decode, const unsigned char* input, std::size_t length) {
  // A first input of 100 bytes gives a capacity of 400; the next call finds 400 below the minimum
  // and raises it to 2048.
  if (!allocated_) {
    Allocate(length * 4);
  } else if (capacity_ < kMinimumCapacity) {
    Allocate(kMinimumCapacity);
  }
  std::size_t decoded = decode(input, Clamp32(length), bytes_.data(), Clamp32(capacity_));
  if (decoded > capacity_) {
    Allocate(decoded);
    decoded = decode(input, Clamp32(length), bytes_.data(), Clamp32(capacity_));
  }
  // Keeps the terminator's index inside the capacity_ + 1 bytes, whatever the decoder reported.
  decoded = std::min(decoded, capacity_);
  // A reused buffer still holds the end of an earlier, longer result.
  bytes_[decoded] = 0;
  return decoded;
}

}  // namespace engb::http
