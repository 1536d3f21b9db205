/*
 * Keeps one checked connection to a named pipe server and replaces it when it ends. TryConnect
 * opens the pipe, checks the server and publishes a started Connection in connection_; Run waits
 * for that connection to finish, then tries again after a delay. Senders take their own reference
 * through Current, so lock_ guards only the pointer and is not held during a send. Stop ends the
 * worker before it takes the connection away.
 */
#include "outside/pipelink/pipe_client.h"

#include "common/logging.h"
#include "outside/pipelink/core/frame.h"
#include "outside/pipelink/log_texts.h"
#include "outside/pipelink/overlapped_io.h"
#include "outside/pipelink/pipe_security.h"
#include "outside/pipelink/server_trust.h"

#include <cstdio>
#include <vector>

namespace pipelink {
namespace {

constexpr DWORD kRetryMs = 500;
constexpr DWORD kRetryAfterRefusalMs = 5000;
constexpr DWORD kBusyWaitMs = 1000;
constexpr DWORD kGreetingTimeoutMs = 3000;

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // Longer texts are cut to 511 characters plus the terminator.
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

PipeClient::PipeClient(void* context, PipelinkCallback callback, std::wstring pipeName)
    : context_(context),
      callback_(callback),
      name_(std::move(pipeName)),
      stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

PipeClient::~PipeClient() { Stop(); }

bool PipeClient::Start() {
  if (!stop_) return false;
  // The first attempt runs on the caller's thread, so a client can be connected when Start
  // returns. An absent or refused server is no failure, since the worker keeps trying.
  TryConnect();
  // std::thread throws when no thread can be created. A connection made above is then left to the
  // destructor's Stop.
  try {
    worker_ = std::thread([this] { Run(); });
  } catch (...) {
    return false;
  }
  return true;
}

// The order matters: the event wakes the worker, and the join ensures that it cannot publish
// another connection after the swap. The connection is stopped outside lock_, so a callback that
// sends meanwhile can still get through Current. A second call, as from the destructor, finds
// nothing left to do.
void PipeClient::Stop() {
  if (stop_) ::SetEvent(stop_.get());
  if (worker_.joinable()) worker_.join();
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard<std::mutex> guard(lock_);
    connection.swap(connection_);
  }
  if (connection) connection->Stop();
}

std::shared_ptr<Connection> PipeClient::Current() const {
  std::lock_guard<std::mutex> guard(lock_);
  return connection_;
}

// Nothing is queued: without a connection the message is not sent and the result is false.
bool PipeClient::Send(const IpcMessage& message, IpcMessage* reply) {
  const std::shared_ptr<Connection> connection = Current();
  return connection && connection->Send(message, reply, nullptr);
}

void PipeClient::Refuse(const std::string& reason) {
  // The text holds the process id or error code where there is one, so a refusal that differs in
  // these is logged anew. Start uses lastRefusal_ before the worker exists and the worker uses it
  // afterwards, hence no lock.
  if (reason == lastRefusal_) return;
  lastRefusal_ = reason;
  LogMessage("%s", reason.c_str());
}

PipeClient::Attempt PipeClient::TryConnect() {
  engb::unique_file pipe(::CreateFileW(name_.c_str(), kClientAccess, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                       nullptr));
  if (!pipe) {
    // The wait only gives a busy server time to offer an instance; the next attempt does the
    // opening. An absent server is not logged.
    if (::GetLastError() == ERROR_PIPE_BUSY) ::WaitNamedPipeW(name_.c_str(), kBusyWaitMs);
    return Attempt::Absent;
  }

  // Who serves the pipe, before a single byte is read from it.
  ULONG serverProcess = 0;
  if (!::GetNamedPipeServerProcessId(pipe.get(), &serverProcess)) {
    Refuse(Format(texts::kRefusedUnknownServer, name_.c_str(), static_cast<unsigned long>(::GetLastError())));
    return Attempt::Refused;
  }
  const SidBytes serverUser = ProcessUser(serverProcess);
  if (serverUser.empty()) {
    Refuse(Format(texts::kRefusedUnknownServer, name_.c_str(), static_cast<unsigned long>(::GetLastError())));
    return Attempt::Refused;
  }
  if (!IsTrustedServerUser(serverUser, CurrentUser())) {
    Refuse(Format(texts::kRefusedOtherUser, name_.c_str(), static_cast<unsigned long>(serverProcess),
                  SidText(serverUser).c_str()));
    return Attempt::Refused;
  }

  // A client handle starts in byte mode, where message boundaries are lost on reading. The call
  // fails if the pipe was not created as a message pipe.
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) {
    Refuse(Format(texts::kRefusedNotMessagePipe, name_.c_str(), static_cast<unsigned long>(::GetLastError())));
    return Attempt::Refused;
  }

  // One byte more than a bare header: a 21-byte hello fits, while a message over 22 bytes gives
  // MoreData and is decoded below with length 0, hence refused.
  std::vector<std::uint8_t> greeting(kHeaderSize + 1);
  DWORD bytes = 0;
  DWORD error = 0;
  const IoResult read = ReadMessage(pipe.get(), greeting.data(), static_cast<DWORD>(greeting.size()), stop_.get(),
                                    kGreetingTimeoutMs, &bytes, &error);
  const DecodedFrame hello = DecodeFrame(greeting.data(), read == IoResult::Done ? bytes : 0);
  if (hello.error != FrameError::None || hello.header.kind != FrameKind::Hello) {
    if (read != IoResult::Stopped) Refuse(Format(texts::kRefusedNoGreeting, name_.c_str()));
    return Attempt::Refused;
  }

  // The handler captures this, so the connection must be stopped before the PipeClient goes away.
  auto connection = std::make_shared<Connection>(
      std::move(pipe), name_,
      [this](IpcMessage* message, IpcMessage* reply, int* result) {
        *result = callback_(context_, message, reply);
        return true;
      },
      nullptr);
  // Started before it is published, so Send cannot find an unstarted connection.
  connection->Start();
  {
    std::lock_guard<std::mutex> guard(lock_);
    connection_ = connection;
  }
  lastRefusal_.clear();
  LogMessage(texts::kConnected, name_.c_str(), static_cast<unsigned long>(serverProcess));
  return Attempt::Connected;
}

void PipeClient::Run() {
  DWORD delay = kRetryMs;
  for (;;) {
    const std::shared_ptr<Connection> connection = Current();
    if (connection) {
      HANDLE waits[2] = {stop_.get(), connection->finishedEvent()};
      // The stop event is first and wins if both are signalled.
      if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
      LogMessage(texts::kConnectionLost, name_.c_str());
      connection->Stop();
      std::lock_guard<std::mutex> guard(lock_);
      if (connection_ == connection) connection_.reset();
      delay = kRetryMs;
      continue;
    }
    // The stop event doubles as the sleep. A refusal makes the next wait 5000 ms; an absent server
    // keeps it at 500 ms.
    if (::WaitForSingleObject(stop_.get(), delay) != WAIT_TIMEOUT) return;
    delay = TryConnect() == Attempt::Refused ? kRetryAfterRefusalMs : kRetryMs;
  }
}

}  // namespace pipelink
