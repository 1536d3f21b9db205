/*
 * Accepts pipe clients one after another and routes messages to them by connection number. Start
 * creates the first instance, then the listener thread passes each connected instance to Accept
 * and creates the next one. clients_ and nextConnection_ are shared under lock_, while instance_
 * belongs to the listener from its start until Stop has joined it. Connections are stopped and
 * used for sending outside the lock, so callbacks can call Send.
 */
#include "outside/pipelink/pipe_server.h"

#include "common/logging.h"
#include "outside/pipelink/core/frame.h"
#include "outside/pipelink/log_texts.h"
#include "outside/pipelink/overlapped_io.h"

#include <vector>

namespace pipelink {
namespace {

// Room for two of the largest frames: (21 + 65535) * 2 = 131112 bytes in each direction.
constexpr DWORD kPipeBuffer = static_cast<DWORD>(kMaxFrame) * 2;
constexpr DWORD kInstanceRetryMs = 1000;

}  // namespace

PipeServer::PipeServer(void* context, PipelinkServerCallback callback, PipelinkConnectionCallback onConnection,
                       std::wstring pipeName)
    : context_(context),
      callback_(callback),
      onConnection_(onConnection),
      name_(std::move(pipeName)),
      stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

PipeServer::~PipeServer() { Stop(); }

engb::unique_file PipeServer::CreateInstance(bool first) {
  DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
  // Set for the first instance only, because creating a further one with this flag would fail
  // while the others exist.
  if (first) openMode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
  engb::unique_file pipe(::CreateNamedPipeW(name_.c_str(), openMode,
                                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT |
                                                PIPE_REJECT_REMOTE_CLIENTS,
                                            PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, security_.get()));
  if (!pipe) LogMessage(texts::kCannotCreatePipe, name_.c_str(), static_cast<unsigned long>(::GetLastError()));
  return pipe;
}

bool PipeServer::Start() {
  if (!stop_ || callback_ == nullptr) return false;
  // Null attributes would make CreateNamedPipeW fall back to the default access list, so the
  // server does not start without its own.
  if (security_.get() == nullptr) {
    LogMessage(texts::kNoPipeSecurity, name_.c_str(), static_cast<unsigned long>(::GetLastError()));
    return false;
  }
  // Created on the caller's thread, so a name already in use makes Start return false.
  instance_ = CreateInstance(true);
  if (!instance_) return false;
  try {
    listener_ = std::thread([this] { Listen(); });
  } catch (...) {
    instance_.reset();
    return false;
  }
  return true;
}

// The listener is joined first, since it could otherwise add a client after the swap or replace
// instance_ during the reset.
void PipeServer::Stop() {
  if (stop_) ::SetEvent(stop_.get());
  if (listener_.joinable()) listener_.join();
  std::map<PipelinkConnection, Client> clients;
  {
    std::lock_guard<std::mutex> guard(lock_);
    clients.swap(clients_);
  }
  for (auto& entry : clients) entry.second.connection->Stop();
  instance_.reset();
}

void PipeServer::Listen() {
  for (;;) {
    // Reached when creating an instance failed; retries once a second until stop is set.
    if (!instance_) {
      if (::WaitForSingleObject(stop_.get(), kInstanceRetryMs) != WAIT_TIMEOUT) return;
      instance_ = CreateInstance(false);
      continue;
    }
    DWORD error = 0;
    const IoResult accepted = AcceptClient(instance_.get(), stop_.get(), &error);
    if (accepted == IoResult::Stopped) return;
    if (accepted == IoResult::Done) {
      // The move leaves instance_ empty; the connection now owns the pipe, and a new instance is
      // created below.
      Accept(std::move(instance_));
    } else {
      instance_.reset();  // a client that left at once; make a fresh instance
    }
    DropFinished();
    instance_ = CreateInstance(false);
  }
}

void PipeServer::Accept(engb::unique_file pipe) {
  ULONG processId = 0;
  ::GetNamedPipeClientProcessId(pipe.get(), &processId);
  PipelinkConnection number;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The number is used up even if the greeting fails, so connection numbers can have gaps.
    number = nextConnection_++;
  }
  // Unlike the client, the server passes on the callback's own return value and reports 0 as the
  // result.
  auto connection = std::make_shared<Connection>(
      std::move(pipe), name_,
      [this, number](IpcMessage* message, IpcMessage* reply, int* result) {
        *result = 0;
        return callback_(context_, number, message, reply);
      },
      [this, number, processId] {
        if (onConnection_ != nullptr) onConnection_(context_, number, false, processId);
      });
  // A client that cannot be greeted is dropped before it is registered or announced.
  if (!connection->Greet()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    clients_[number] = Client{connection, processId};
  }
  // The client is registered before this call, so the callback can already send to number, and
  // reading starts after it, so the connection is announced before its first message.
  if (onConnection_ != nullptr) onConnection_(context_, number, true, processId);
  connection->Start();
}

void PipeServer::DropFinished() {
  std::vector<std::shared_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      // A time-out of 0 only polls the event, so the lock is held briefly.
      if (::WaitForSingleObject(it->second.connection->finishedEvent(), 0) == WAIT_OBJECT_0) {
        finished.push_back(it->second.connection);
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& connection : finished) connection->Stop();
}

bool PipeServer::Send(PipelinkConnection target, const IpcMessage& message, IpcMessage* reply, int* result) {
  DropFinished();
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Target 0 means the newest open connection. Numbers rise, so the search runs backwards: with
    // 3, 5 and 7 present and 7 closed, 5 is chosen.
    if (target == 0) {
      for (auto it = clients_.rbegin(); it != clients_.rend() && !connection; ++it) {
        if (!it->second.connection->Closed()) connection = it->second.connection;
      }
    } else {
      auto found = clients_.find(target);
      if (found != clients_.end()) connection = found->second.connection;
    }
  }
  return connection && connection->Send(message, reply, result);
}

}  // namespace pipelink
