/*
 * Hands pipe records from one thread to another through a vector of deep copies under one critical
 * section. Push makes the copy before it takes the lock, and Pop moves the oldest entry out, so
 * the caller owns it and can work on it unlocked.
 */
#include "tray/inbound_queue.h"

#include <cstring>

namespace engb::tray {

class CInboundQueue::Guard {
 public:
  explicit Guard(CRITICAL_SECTION* lock) : lock_(lock) { ::EnterCriticalSection(lock_); }
  ~Guard() { ::LeaveCriticalSection(lock_); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

std::unique_ptr<QueuedMessage> CopyIpcMessage(const IpcMessage& message) {
  auto copy = std::make_unique<QueuedMessage>();
  copy->record = message;
  // The copied record still holds the sender's pointer; clearing it here keeps the early return
  // below from handing out a buffer the copy does not own.
  copy->record.data = nullptr;
  if (message.size == 0 || message.data == nullptr) {
    copy->record.size = 0;
    return copy;
  }
  copy->data = std::make_unique<std::uint8_t[]>(message.size);
  std::memcpy(copy->data.get(), message.data, message.size);
  copy->record.data = copy->data.get();
  return copy;
}

CInboundQueue::CInboundQueue() { ::InitializeCriticalSection(&lock_); }

CInboundQueue::~CInboundQueue() {
  Clear();
  ::DeleteCriticalSection(&lock_);
}

void CInboundQueue::Push(const IpcMessage& message, HWND window, UINT notice) {
  auto copy = CopyIpcMessage(message);
  Guard guard(&lock_);
  messages_.push_back(std::move(copy));
  if (window != nullptr) ::PostMessageW(window, notice, 0, 0);
}

std::unique_ptr<QueuedMessage> CInboundQueue::Pop() {
  Guard guard(&lock_);
  if (messages_.empty()) return nullptr;
  std::unique_ptr<QueuedMessage> oldest = std::move(messages_.front());
  messages_.erase(messages_.begin());
  return oldest;
}

void CInboundQueue::Clear() {
  // Declared outside the guarded block, so the entries are freed after the lock is released.
  std::vector<std::unique_ptr<QueuedMessage>> freed;
  {
    Guard guard(&lock_);
    freed.swap(messages_);
  }
}

std::size_t CInboundQueue::size() {
  Guard guard(&lock_);
  return messages_.size();
}

}  // namespace engb::tray
