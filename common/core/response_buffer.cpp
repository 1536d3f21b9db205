/*
 * Grows the response buffer before a read, which can invalidate earlier pointers into it.
 */
#include "common/core/response_buffer.h"

namespace engb::http {

char* ResponseBuffer::PrepareChunk() {
  if (bytes_.size() - size_ <= kStep) bytes_.resize(bytes_.size() + kStep);
  return bytes_.data() + size_;
}

}  // namespace engb::http
