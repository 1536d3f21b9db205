/*
 * Carries framed messages over one pipe in both directions. The reader thread takes frames in,
 * queues messages for the dispatcher thread and hands answers to the Send that waits for them,
 * matched by sequence number. The dispatcher calls the handler and writes its answer back. lock_
 * guards the queue, the waiting sends and the state flags, with changed_ announcing changes to
 * them; writeLock_ keeps whole frames apart and is taken only while lock_ is free.
 */
#include "outside/pipelink/connection.h"

#include "common/logging.h"
#include "outside/pipelink/log_texts.h"
#include "outside/pipelink/overlapped_io.h"

#include <chrono>

namespace pipelink {
namespace {

constexpr DWORD kWriteTimeoutMs = 10000;

}  // namespace

Connection::Connection(engb::unique_file pipe, std::wstring name, MessageHandler handler,
                       std::function<void()> onClosed)
    : pipe_(std::move(pipe)),
      name_(std::move(name)),
      handler_(std::move(handler)),
      onClosed_(std::move(onClosed)),
      stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      finished_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// The last reference may be dropped by the dispatcher itself, in which case Stop runs on that
// thread and detaches it.
Connection::~Connection() { Stop(); }

bool Connection::Greet() {
  FrameHeader hello;
  hello.kind = FrameKind::Hello;
  return WriteFrame(hello, nullptr);
}

// Needs an object owned by a shared_ptr and must be called once, as assigning over a running
// std::thread ends the process. The reader can borrow plain this because Stop, run by the
// destructor at the latest, joins it.
void Connection::Start() {
  reader_ = std::thread([this] { ReadLoop(); });
  dispatcher_ = std::thread([this, self = shared_from_this()] { DispatchLoop(self); });
}

// A thread cannot join itself, which would happen when the handler or onClosed_ calls Stop on the
// dispatcher.
void Connection::JoinOrDetach(std::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // the thread ends by itself once its current work returns
  } else {
    thread.join();
  }
}

void Connection::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set under the lock so that a thread between testing its condition and going to sleep cannot
    // miss the wake-up. Messages not yet delivered are dropped.
    stopping_ = true;
    inbound_.clear();
  }
  changed_.notify_all();
  // The condition variable does not reach a thread inside pipe I/O; this event does.
  if (stop_) ::SetEvent(stop_.get());
  JoinOrDetach(reader_);
  JoinOrDetach(dispatcher_);
  MarkClosed();
  // Covers a connection that was never started, whose dispatcher cannot signal this.
  if (finished_) ::SetEvent(finished_.get());
}

bool Connection::Closed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return isClosed_;
}

void Connection::MarkClosed() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    isClosed_ = true;
  }
  changed_.notify_all();
}

bool Connection::WriteFrame(const FrameHeader& header, const std::uint8_t* data) {
  const std::vector<std::uint8_t> frame = EncodeFrame(header, data);
  // Senders, the reader and the dispatcher all write here. A separate lock lets a slow write,
  // allowed 10 seconds, hold up other writers but not the queue or the state flags.
  std::lock_guard<std::mutex> guard(writeLock_);
  DWORD error = 0;
  return WriteMessage(pipe_.get(), frame.data(), static_cast<DWORD>(frame.size()), stop_.get(), kWriteTimeoutMs,
                      &error) == IoResult::Done;
}

bool Connection::Send(const IpcMessage& message, IpcMessage* reply, int* result) {
  if (message.size != 0 && message.data == nullptr) return false;
  // A wait flag without a reply record still travels to the peer, but nobody waits here; the
  // answer then finds no entry in pending_ and is dropped.
  const bool waits = message.wait != 0 && reply != nullptr;
  FrameHeader header;
  header.kind = FrameKind::Message;
  header.sessionId = message.sessionId;
  header.id = message.id;
  header.wait = message.wait;
  header.size = message.size;
  Pending pending;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (isClosed_ || stopping_) return false;
    header.sequence = nextSequence_++;
    // After 4294967295 the counter wraps to 0, which is skipped, so no send carries sequence 0.
    if (nextSequence_ == 0) nextSequence_ = 1;
    // Registered before the write because the answer may arrive before WriteFrame returns.
    if (waits) pending_[header.sequence] = &pending;
  }
  const bool written = WriteFrame(header, static_cast<const std::uint8_t*>(message.data));
  std::unique_lock<std::mutex> lock(lock_);
  if (waits && written) {
    changed_.wait_for(lock, std::chrono::milliseconds(kReplyTimeoutMs),
                      [&] { return pending.done || isClosed_ || stopping_; });
  }
  // The entry points to a local of this call, so it must leave the map, under the lock, before any
  // return.
  if (waits) pending_.erase(header.sequence);
  if (!written) return false;
  if (!waits) return true;
  // Not done means timeout, close or stop; done but not answered means the peer sent NoReply. An
  // answer that came just before a close still counts.
  if (!pending.done || !pending.answered) return false;
  reply->sessionId = pending.header.sessionId;
  reply->id = pending.header.id;
  reply->wait = pending.header.wait;
  reply->size = static_cast<std::uint16_t>(pending.data.size());
  reply->data = nullptr;
  if (!pending.data.empty()) {
    auto* copy = new std::uint8_t[pending.data.size()];
    std::copy(pending.data.begin(), pending.data.end(), copy);
    reply->data = copy;
  }
  if (result != nullptr) *result = pending.header.result;
  return true;
}

void Connection::ReadLoop() {
  std::vector<std::uint8_t> buffer(kMaxFrame);
  for (;;) {
    DWORD bytes = 0;
    DWORD error = 0;
    IoResult read = ReadMessage(pipe_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), stop_.get(),
                                INFINITE, &bytes, &error);
    if (read == IoResult::MoreData) {
      // Longer than any frame: read the rest away, keep the connection.
      while (read == IoResult::MoreData) {
        read = ReadMessage(pipe_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), stop_.get(), INFINITE,
                           &bytes, &error);
      }
      if (read != IoResult::Done) break;
      LogMessage(texts::kDroppedOversized, name_.c_str(), static_cast<unsigned long>(kMaxFrame));
      // The buffer now holds only the tail of the oversized message, which must not be decoded as
      // a frame.
      continue;
    }
    if (read != IoResult::Done) break;
    HandleFrame(buffer.data(), bytes);
  }
  // Fails the sends still waiting and lets the dispatcher end once its queue is empty.
  MarkClosed();
}

void Connection::HandleFrame(const std::uint8_t* bytes, std::size_t length) {
  const DecodedFrame frame = DecodeFrame(bytes, length);
  if (frame.error != FrameError::None) {
    LogMessage(texts::kDroppedFrame, name_.c_str(), FrameErrorText(frame.error), static_cast<unsigned long>(length));
    // A sender that waits would wait in vain: tell it there is no answer.
    if (frame.error == FrameError::SizeMismatch && frame.header.kind == FrameKind::Message &&
        frame.header.wait != 0) {
      FrameHeader none;
      none.kind = FrameKind::NoReply;
      // The sender finds its waiting call by this number.
      none.sequence = frame.header.sequence;
      none.id = frame.header.id;
      WriteFrame(none, nullptr);
    }
    return;
  }
  const FrameHeader& header = frame.header;
  switch (header.kind) {
    case FrameKind::Hello:
      return;  // greeting again: nothing to do
    case FrameKind::Message: {
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) return;
        Inbound message{header, {}};
        if (frame.data != nullptr) message.data.assign(frame.data, frame.data + header.size);
        inbound_.push_back(std::move(message));
      }
      changed_.notify_all();
      return;
    }
    case FrameKind::Reply:
    case FrameKind::NoReply: {
      {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = pending_.find(header.sequence);
        if (found == pending_.end()) return;  // answer to a send that gave up
        Pending* pending = found->second;
        pending->done = true;
        pending->answered = header.kind == FrameKind::Reply;
        pending->header = header;
        if (frame.data != nullptr) pending->data.assign(frame.data, frame.data + header.size);
      }
      changed_.notify_all();
      return;
    }
  }
}

void Connection::DispatchLoop(std::shared_ptr<Connection> self) {
  bool stopped = false;
  for (;;) {
    Inbound message;
    {
      std::unique_lock<std::mutex> lock(lock_);
      changed_.wait(lock, [&] { return stopping_ || !inbound_.empty() || isClosed_; });
      stopped = stopping_;
      // A stop wins over queued messages, a close does not: if the peer leaves with two messages
      // queued, both are handled and the third round ends the loop.
      if (stopping_ || inbound_.empty()) break;  // stopped, or closed and everything delivered
      message = std::move(inbound_.front());
      inbound_.pop_front();
    }
    // Runs without lock_, so the handler may itself call Send on this connection; the reader, a
    // separate thread, can still bring in that answer.
    Answer(message);
  }
  ::SetEvent(finished_.get());
  // self keeps this object alive while the owner hears of the end.
  if (!stopped && onClosed_) onClosed_();
}

void Connection::Answer(const Inbound& inbound) {
  IpcMessage message{};
  message.sessionId = inbound.header.sessionId;
  message.id = inbound.header.id;
  message.wait = inbound.header.wait;
  message.size = inbound.header.size;
  // Points into the queued message, which is gone once this round ends, so the handler must copy
  // what it wants to keep.
  message.data = inbound.data.empty() ? nullptr : const_cast<std::uint8_t*>(inbound.data.data());
  int result = 0;
  // For a one-way message the handler's return value and result go nowhere.
  if (inbound.header.wait == 0) {
    handler_(&message, nullptr, &result);
    return;
  }
  static_assert(kPipelinkReplyCapacity == kMaxData, "a reply fits one frame");
  std::vector<std::uint8_t> buffer(kPipelinkReplyCapacity);
  IpcMessage reply{};
  reply.data = buffer.data();
  const bool answered = handler_(&message, &reply, &result);
  FrameHeader header;
  header.kind = answered ? FrameKind::Reply : FrameKind::NoReply;
  header.sequence = inbound.header.sequence;
  header.sessionId = reply.sessionId;
  header.id = reply.id;
  header.wait = reply.wait;
  // NoReply carries no data whatever size the handler left, and a data pointer it set to null
  // gives an empty reply.
  header.size = answered && reply.data != nullptr ? reply.size : 0;
  header.result = result;
  // Sent even when the handler declines, so that the peer need not sit out its reply timeout.
  WriteFrame(header, static_cast<const std::uint8_t*>(reply.data));
}

}  // namespace pipelink
