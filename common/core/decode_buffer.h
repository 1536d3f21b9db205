// The output buffer of gzip decoding and the rule for sizing it.
//
// The decoder (the gzip library's call) takes the input and an output buffer
// with its capacity and returns the full decoded length, also when that is
// more than fits. The buffer is made four times the input on first use and
// at least 2048 bytes on later uses; when the decoded length does not fit,
// it is made exactly that large and the call is repeated once. The buffer is
// kept between decodes and always holds one byte more than its capacity, so
// the decoded bytes are NUL-terminated.
#pragma once

#include <cstddef>
#include <vector>

namespace engb::http {

// The gzip library's call: input, input length, output, output capacity;
// returns the full decoded length.
using DecodeFunction = unsigned int (*)(const unsigned char* input, unsigned int inputLength,
                                        unsigned char* output, unsigned int outputCapacity);

class DecodeBuffer {
 public:
  static constexpr std::size_t kMinimumCapacity = 2048;

  // Decodes length bytes at input into the buffer. Returns the decoded
  // length, at most the capacity (a decoder that reports more than it could
  // write even after the retry never makes the caller read past the end).
  std::size_t Decode(DecodeFunction decode, const unsigned char* input, std::size_t length);

  const char* data() const { return reinterpret_cast<const char*>(bytes_.data()); }
  std::size_t capacity() const { return capacity_; }

 private:
  void Allocate(std::size_t capacity);

  std::vector<unsigned char> bytes_;  // capacity_ + 1 bytes once allocated
  std::size_t capacity_ = 0;
  bool allocated_ = false;
};

}  // namespace engb::http
