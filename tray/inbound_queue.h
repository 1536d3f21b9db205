// The queue that carries one-way pipe messages from the pipe library's
// threads to the user-interface thread. Push deep-copies the record and its
// data (the library's buffer is gone once its callback returns), appends it
// and posts the notice to the main window while still holding the lock, so
// notices and queue entries stay in step. The main window takes one entry per
// notice, oldest first, and handles it outside the lock.
#pragma once

#include "common/outside/pipelink.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace engb::tray {

// A record with its own copy of the data; record.data points into data, or
// is null when the size is 0.
struct QueuedMessage {
  IpcMessage record{};
  std::unique_ptr<std::uint8_t[]> data;
};

std::unique_ptr<QueuedMessage> CopyIpcMessage(const IpcMessage& message);

class CInboundQueue {
 public:
  CInboundQueue();
  ~CInboundQueue();
  CInboundQueue(const CInboundQueue&) = delete;
  CInboundQueue& operator=(const CInboundQueue&) = delete;

  void Push(const IpcMessage& message, HWND window, UINT notice);
  // The oldest entry, or null when the queue is empty.
  std::unique_ptr<QueuedMessage> Pop();
  void Clear();
  std::size_t size();

 private:
  class Guard;
  CRITICAL_SECTION lock_;
  std::vector<std::unique_ptr<QueuedMessage>> messages_;
};

}  // namespace engb::tray
