/*
 * Passes response bytes either straight into a lent buffer or into a queue of pieces, keeping
 * their order of arrival. A loan ends with the first Receive, even one of zero bytes, while the
 * delivered count stays readable until the next loan or Clear.
 */
#include "common/core/receive_queue.h"

#include <algorithm>
#include <cstring>

namespace engb::http {

void ReceiveQueue::LendBuffer(char* buffer, std::size_t capacity) {
  reader_ = buffer;
  readerCapacity_ = capacity;
  delivered_ = 0;
}

void ReceiveQueue::ReturnBuffer() {
  reader_ = nullptr;
  readerCapacity_ = 0;
}

std::size_t ReceiveQueue::Receive(const char* data, std::size_t count) {
  if (reader_ == nullptr) {
    if (count > 0) pieces_.emplace_back(data, data + count);
    return count;
  }
  if (!pieces_.empty()) {
    // Older bytes go out first; the new ones wait behind them.
    delivered_ = TakeFront(reader_, readerCapacity_);
    if (count > 0) pieces_.emplace_back(data, data + count);
  } else {
    const std::size_t fits = std::min(count, readerCapacity_);
    if (fits > 0) std::memcpy(reader_, data, fits);
    delivered_ = fits;
    // With a capacity of 4 and 10 new bytes, 4 are copied and 6 are queued.
    if (count > fits) pieces_.emplace_back(data + fits, data + count);
  }
  ReturnBuffer();
  return count;
}

// One call takes from one piece only, even if capacity is left over.
std::size_t ReceiveQueue::TakeFront(char* buffer, std::size_t capacity) {
  if (pieces_.empty()) return 0;
  const std::vector<char>& front = pieces_.front();
  const std::size_t count = std::min(capacity, front.size() - frontUsed_);
  if (count > 0) std::memcpy(buffer, front.data() + frontUsed_, count);
  frontUsed_ += count;
  // Used-up pieces go at once and empty ones are never queued, so Empty() means no bytes are
  // waiting.
  if (frontUsed_ == front.size()) {
    pieces_.pop_front();
    frontUsed_ = 0;
  }
  return count;
}

std::size_t ReceiveQueue::Queued() const {
  std::size_t total = 0;
  for (const auto& piece : pieces_) total += piece.size();
  return total - frontUsed_;
}

void ReceiveQueue::Clear() {
  pieces_.clear();
  frontUsed_ = 0;
  ReturnBuffer();
  delivered_ = 0;
}

}  // namespace engb::http
