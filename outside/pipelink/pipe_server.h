// The server side: one PipeServer per StartServer.
//
// Start creates the first pipe instance with FILE_FLAG_FIRST_PIPE_INSTANCE
// (a name that another process holds already is an error, never a shared
// pipe), the access list of PipeSecurity and PIPE_REJECT_REMOTE_CLIENTS. A
// listener thread accepts one client per instance, greets it, numbers the
// connection and makes the next instance. Connections whose client went away
// are dropped on the next accept or send.
#pragma once

#include "common/outside/pipelink_server.h"
#include "common/win/unique_handle.h"
#include "outside/pipelink/connection.h"
#include "outside/pipelink/pipe_security.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pipelink {

class PipeServer {
 public:
  PipeServer(void* context, PipelinkServerCallback callback, PipelinkConnectionCallback onConnection,
             std::wstring pipeName);
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  bool Start();
  void Stop();
  bool Send(PipelinkConnection target, const IpcMessage& message, IpcMessage* reply, int* result);

 private:
  struct Client {
    std::shared_ptr<Connection> connection;
    DWORD processId = 0;
  };

  engb::unique_file CreateInstance(bool first);
  void Listen();
  void Accept(engb::unique_file pipe);
  void DropFinished();

  void* const context_;
  const PipelinkServerCallback callback_;
  const PipelinkConnectionCallback onConnection_;
  const std::wstring name_;
  PipeSecurity security_;
  engb::unique_handle stop_;
  engb::unique_file instance_;  // waiting for the next client
  std::thread listener_;
  std::mutex lock_;
  std::map<PipelinkConnection, Client> clients_;
  PipelinkConnection nextConnection_ = 1;
};

}  // namespace pipelink
