// The client side: one PipeClient per StartClient.
//
// Connecting: the pipe is opened for identification only (the server may
// learn who the client is, never act as it), the server process must run as
// LocalSystem or as this process's user, the pipe must be a message pipe, and
// the server must greet as a Pipelink server; anything else is refused and
// logged. Once connected, a lost connection is looked for again every half
// second (every five seconds after a refusal) until Stop, so the client
// finds a restarted server by itself.
//
// Threads: a worker thread that (re)connects, plus the connection's reader
// and dispatcher threads; the callback runs on the dispatcher.
#pragma once

#include "common/outside/pipelink.h"
#include "common/win/unique_handle.h"
#include "outside/pipelink/connection.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pipelink {

class PipeClient {
 public:
  PipeClient(void* context, PipelinkCallback callback, std::wstring pipeName);
  ~PipeClient();
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;

  // Makes the first connection attempt and starts the worker. False only
  // when the worker cannot run.
  bool Start();
  void Stop();
  bool Send(const IpcMessage& message, IpcMessage* reply);

 private:
  enum class Attempt { Connected, Absent, Refused };
  Attempt TryConnect();
  void Run();
  std::shared_ptr<Connection> Current() const;
  void Refuse(const std::string& reason);

  void* const context_;
  const PipelinkCallback callback_;
  const std::wstring name_;
  engb::unique_handle stop_;
  std::thread worker_;
  mutable std::mutex lock_;
  std::shared_ptr<Connection> connection_;
  std::string lastRefusal_;  // logged once until the next connection
};

}  // namespace pipelink
