// The raw bytes of one response as the HTTP client reads them chunk by
// chunk: the buffer starts at 1025 bytes and grows by 1025 bytes whenever
// 1025 bytes or fewer are free before the next chunk, so a chunk of up to
// 1024 bytes and the terminating NUL always fit.
#pragma once

#include <cstddef>
#include <vector>

namespace engb::http {

class ResponseBuffer {
 public:
  static constexpr std::size_t kStep = 1025;
  static constexpr std::size_t kChunk = 1024;

  ResponseBuffer() : bytes_(kStep) {}

  // Room for the next chunk (at least kChunk bytes) at the end of the data.
  char* PrepareChunk();
  // Adds count bytes written at the end returned by PrepareChunk.
  void Commit(std::size_t count) { size_ += count; }
  // Writes a NUL after the data (not counted in size()).
  void Terminate() { bytes_[size_] = '\0'; }

  char* data() { return bytes_.data(); }
  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return bytes_.size(); }

 private:
  std::vector<char> bytes_;
  std::size_t size_ = 0;
};

}  // namespace engb::http
