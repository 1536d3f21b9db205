// One connected pipe, on either side: the same frames travel both ways.
//
// Life: made over a connected, greeted pipe handle; Start runs a reader
// thread (frames in: replies to this side's sends, and messages) and a
// dispatcher thread (messages handed to the handler one by one, in arrival
// order; answers written back for messages that wait). When the peer goes
// away, sends fail at once (Closed); the messages that came before are still
// handed over, then finishedEvent is signalled and onClosed called. Stop ends both
// threads, after which the handler is never called again. A handler that
// is running when Stop is called on another thread finishes first; Stop
// called from inside the handler returns at once and the dispatcher ends
// after the handler returns.
#pragma once

#include "common/outside/pipelink.h"
#include "common/win/unique_handle.h"
#include "outside/pipelink/core/frame.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pipelink {

// Handles one message. reply is null for one-way messages; for a message
// that waits it is zero-filled with data pointing to a buffer of kMaxData
// bytes. Returns false to answer "no reply".
using MessageHandler = std::function<bool(IpcMessage* message, IpcMessage* reply, int* result)>;

// How long a send waits for the peer's answer.
inline constexpr unsigned long kReplyTimeoutMs = 30000;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(engb::unique_file pipe, std::wstring name, MessageHandler handler, std::function<void()> onClosed);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Writes the greeting that tells a client it reached a Pipelink server.
  bool Greet();
  void Start();
  void Stop();

  // Sends one message; with a reply record and a wait flag, waits for the
  // answer and fills the record (data allocated with new[], or null).
  bool Send(const IpcMessage& message, IpcMessage* reply, int* result);

  bool Closed() const;
  HANDLE finishedEvent() const { return finished_.get(); }
  HANDLE pipe() const { return pipe_.get(); }

 private:
  struct Pending {
    bool done = false;
    bool answered = false;
    FrameHeader header;
    std::vector<std::uint8_t> data;
  };
  struct Inbound {
    FrameHeader header;
    std::vector<std::uint8_t> data;
  };

  bool WriteFrame(const FrameHeader& header, const std::uint8_t* data);
  void ReadLoop();
  void DispatchLoop(std::shared_ptr<Connection> self);
  void HandleFrame(const std::uint8_t* bytes, std::size_t length);
  void Answer(const Inbound& message);
  void MarkClosed();
  void JoinOrDetach(std::thread& thread);

  engb::unique_file pipe_;
  const std::wstring name_;
  MessageHandler handler_;
  std::function<void()> onClosed_;
  engb::unique_handle stop_;    // manual reset: Stop ran
  engb::unique_handle finished_;  // manual reset: the dispatcher has ended
  std::mutex writeLock_;

  mutable std::mutex lock_;  // everything below
  std::condition_variable changed_;
  bool isClosed_ = false;
  bool stopping_ = false;
  std::uint32_t nextSequence_ = 1;
  std::map<std::uint32_t, Pending*> pending_;
  std::deque<Inbound> inbound_;

  std::thread reader_;
  std::thread dispatcher_;
};

}  // namespace pipelink
