// The bytes of a response between libcurl's write callback and the reader.
//
// libcurl delivers body bytes in pieces of its own size, but only while the
// client drives the transfer. A reader that waits for the next chunk lends
// its buffer first; whatever arrives while no buffer is lent, or does not
// fit, is queued and handed out in later reads, oldest first. A lent buffer
// takes one delivery at most and is then returned.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

namespace engb::http {

class ReceiveQueue {
 public:
  // Lends buffer (capacity bytes) for the next delivery.
  void LendBuffer(char* buffer, std::size_t capacity);
  // Takes the buffer back whether or not anything was delivered.
  void ReturnBuffer();
  bool BufferLent() const { return reader_ != nullptr; }
  // Bytes put into the last lent buffer.
  std::size_t Delivered() const { return delivered_; }

  // The write callback's side: takes all count bytes. A lent buffer receives
  // queued bytes first, then the new ones as far as they fit; the rest is
  // queued. Returns count.
  std::size_t Receive(const char* data, std::size_t count);

  // Moves up to capacity bytes from the oldest queued piece into buffer; a
  // partly used piece keeps its remainder at the front. Returns the count.
  std::size_t TakeFront(char* buffer, std::size_t capacity);

  bool Empty() const { return pieces_.empty(); }
  // Bytes waiting in the queue.
  std::size_t Queued() const;
  // Drops everything queued and takes back a lent buffer.
  void Clear();

 private:
  std::deque<std::vector<char>> pieces_;
  std::size_t frontUsed_ = 0;  // bytes already taken from pieces_.front()
  char* reader_ = nullptr;
  std::size_t readerCapacity_ = 0;
  std::size_t delivered_ = 0;
};

}  // namespace engb::http
