// Pipelink.dll through its exports: a server and clients in this process
// (and squatters in child processes) over real named pipes.
#include "common/install_locations.h"
#include "common/outside/pipelink.h"
#include "common/outside/pipelink_server.h"
#include "outside/pipelink/core/frame.h"
#include "outside/pipelink/log_texts.h"
#include "outside/pipelink/pipe_security.h"
#include "outside/pipelink/server_trust.h"
#include "tests/support/win_test_support.h"

#include <aclapi.h>
#include <sddl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;

namespace {

// Pipelink.dll writes into the product's log; for this run that is one file.
class LogFileEnvironment : public testing::Environment {
 public:
  // The value stays set for the whole run, so the tests share one growing log file and find their
  // own lines by the offset each fixture stores in logStart_.
  void SetUp() override {
    value_ = std::make_unique<ScopedHklmValue>(GetProductRegistryKey(), L"LogFile", dir_.File(L"Tolvane.log"));
  }
  // Released here and not left to the destructor, so the registry stops naming the file while the
  // directory still exists.
  void TearDown() override { value_.reset(); }
  std::wstring path() const { return dir_.File(L"Tolvane.log"); }

 private:
  TempDir dir_;
  std::unique_ptr<ScopedHklmValue> value_;
};

// GoogleTest owns the environment and deletes it, so this pointer must not be deleted.
// Registration happens during static initialisation, before the tests run.
LogFileEnvironment* g_log = static_cast<LogFileEnvironment*>(
    testing::AddGlobalTestEnvironment(new LogFileEnvironment));


// The process id keeps parallel runs apart and the counter keeps the tests of one run apart: the
// third call in process 4321 ends in "-4321-2".
std::wstring UniquePipeName() {
  static std::atomic<int> counter{0};
  return L"\\\\.\\pipe\\engb-pipelink-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++);
}

using Bytes = std::vector<std::uint8_t>;

// A copy of a message that can be read after the callback has returned. dataNull is kept beside
// data because an empty vector cannot tell a null pointer from a zero-length block.
struct Received {
  std::uint32_t session = 0;
  std::uint16_t id = 0;
  std::uint8_t wait = 0;
  Bytes data;
  bool dataNull = true;
  bool hadReply = false;
};

// What one side received, in order.
class Recorder {
 public:
  // Runs on the library's callback path, so the copy is built first and the lock covers just the
  // append.
  void Add(const IpcMessage& message, bool hadReply) {
    Received r;
    r.session = message.sessionId;
    r.id = message.id;
    r.wait = message.wait;
    r.dataNull = message.data == nullptr;
    if (message.data != nullptr) {
      const auto* p = static_cast<const std::uint8_t*>(message.data);
      r.data.assign(p, p + message.size);
    }
    r.hadReply = hadReply;
    std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(std::move(r));
  }
  // Returns a copy, so a test can look through it while callbacks keep appending.
  std::vector<Received> Get() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_.size();
  }
  // Waits for at least this many messages. A test that expects an exact number has to check again
  // afterwards.
  bool WaitFor(size_t count) {
    return WaitUntil([&] { return Count() >= count; });
  }

 private:
  std::mutex lock_;
  std::vector<Received> messages_;
};

// The test's half of OnClientMessage: it sets result and reply before sending a message that
// waits, and reads received afterwards. self is atomic because the test stores the handle while
// the callback may load it.
struct ClientSide {
  Recorder received;
  int result = 0;
  Bytes reply;
  std::atomic<PipelinkClient> self{0};
  bool stopInsideCallback = false;
};

// The return value travels back to the server, where SendMsgToClient hands it out through its
// result argument.
int __cdecl OnClientMessage(void* context, IpcMessage* message, IpcMessage* reply) {
  auto* side = static_cast<ClientSide*>(context);
  side->received.Add(*message, reply != nullptr);
  // reply is null for a one-way message, so it must be tested before use. Here the bytes are
  // copied into the buffer that reply->data already points to, whereas the server callback puts
  // its own pointer there.
  if (reply != nullptr) {
    reply->id = message->id;
    reply->size = static_cast<std::uint16_t>(side->reply.size());
    std::copy(side->reply.begin(), side->reply.end(), static_cast<std::uint8_t*>(reply->data));
  }
  // Comes after the message is recorded and the reply filled in, so a test can see the message
  // before the client has stopped.
  if (side->stopInsideCallback) StopClient(side->self.load());
  return side->result;
}

// Counterpart of ClientSide for the server callbacks. The counters are atomic since callbacks
// raise them while the test polls.
struct ServerSide {
  Recorder received;
  bool answer = true;
  Bytes reply;
  std::atomic<int> connects{0};
  std::atomic<int> disconnects{0};
};

bool OnServerMessage(void* context, PipelinkConnection, IpcMessage* message, IpcMessage* reply) {
  auto* side = static_cast<ServerSide*>(context);
  side->received.Add(*message, reply != nullptr);
  if (reply != nullptr) {
    reply->sessionId = 0;
    reply->id = message->id;
    reply->size = static_cast<std::uint16_t>(side->reply.size());
    // Only the pointer is handed over, so side->reply has to stay alive and unchanged after this
    // callback returns, until the reply has been sent.
    reply->data = side->reply.data();  // the callback's own bytes
  }
  // False means that there is no answer, and it makes the waiting SendMsgToServer fail.
  return side->answer;
}

void OnServerConnection(void* context, PipelinkConnection, bool connected, std::uint32_t) {
  auto* side = static_cast<ServerSide*>(context);
  (connected ? side->connects : side->disconnects)++;
}

// The message points into the caller's vector, so the vector must outlive the send. A null or an
// empty vector both give a null pointer with size 0, and the size field holds at most 65,535.
IpcMessage Message(std::uint16_t id, std::uint8_t wait, Bytes* data, std::uint32_t session = 1) {
  IpcMessage message{};
  message.sessionId = session;
  message.id = id;
  message.wait = wait;
  message.size = static_cast<std::uint16_t>(data != nullptr ? data->size() : 0);
  message.data = data != nullptr && !data->empty() ? data->data() : nullptr;
  return message;
}

class PipelinkTest : public testing::Test {
 protected:
  // Stops both ends while the ClientSide and ServerSide members still exist, since the callbacks
  // write into them. A handle of 0 means nothing to stop, so a test that stops one itself sets it
  // to 0.
  void TearDown() override {
    if (client_ != 0) StopClient(client_);
    if (server_ != 0) StopServer(server_);
  }

  void StartBoth() {
    server_ = StartServer(&serverSide_, OnServerMessage, OnServerConnection, name_.c_str());
    ASSERT_NE(server_, 0u);
    StartOnlyClient();
    // StartClient can return before the connection is up. Without this wait, a first send from
    // either side could find nobody there.
    ASSERT_TRUE(WaitUntil([&] { return serverSide_.connects.load() == 1; }));
  }
  void StartOnlyClient() {
    client_ = StartClient(&clientSide_, OnClientMessage, name_.c_str());
    ASSERT_NE(client_, 0u);
    // Stored only after StartClient has returned, so a callback that ran earlier would read 0. The
    // test that uses it sets stopInsideCallback after StartBoth.
    clientSide_.self = client_;
  }

  // Log lines written since the test began, message texts only.
  std::vector<std::string> LogSince() const {
    std::vector<std::string> found;
    const std::string text = ReadFile(g_log->path());
    // The min guards substr, which throws if the start lies past the end, as it would had the log
    // become shorter.
    for (const std::string& line : Lines(text.substr(std::min(text.size(), logStart_)))) {
      // The tag has 11 characters including its last space, so the stored text starts with the
      // message itself.
      const size_t tag = line.find("Pipelink > ");
      if (tag != std::string::npos) found.push_back(line.substr(tag + 11));
    }
    return found;
  }
  // Looks once and does not wait; for lines written in the background, wrap the call in WaitUntil.
  bool Logged(const std::string& fragment) const {
    const auto lines = LogSince();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
  }

  const std::wstring name_ = UniquePipeName();
  // GoogleTest builds a new fixture for each test, so this is the log size just before the test
  // body runs.
  const size_t logStart_ = ReadFile(g_log->path()).size();
  ClientSide clientSide_;
  ServerSide serverSide_;
  PipelinkClient client_ = 0;
  PipelinkServer server_ = 0;
};

TEST_F(PipelinkTest, MessagesAndRepliesTravelBothWays) {
  StartBoth();
  // Client to server: one-way with and without data, then one that waits.
  Bytes bytes = {0, 1, 2, 0xFF};
  IpcMessage oneWay = Message(35, 0, &bytes, 3);
  EXPECT_TRUE(SendMsgToServer(client_, &oneWay, nullptr));
  IpcMessage empty = Message(4, 0, nullptr, 3);
  EXPECT_TRUE(SendMsgToServer(client_, &empty, nullptr));
  serverSide_.reply = {1, 2, 3};
  IpcMessage ask = Message(46, 1, nullptr, 3);
  IpcMessage reply{};
  // Returns once the reply is there, so it can be read without waiting.
  ASSERT_TRUE(SendMsgToServer(client_, &ask, &reply));
  EXPECT_EQ(reply.id, 46);
  ASSERT_EQ(reply.size, 3);
  EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(reply.data), static_cast<std::uint8_t*>(reply.data) + 3), (Bytes{1, 2, 3}));
  // The reply bytes now belong to the caller and go back through the library's own release
  // function.
  FreeMsgData(reply.data);

  ASSERT_TRUE(serverSide_.received.WaitFor(3));
  // The checks by index rely on arrival in the order sent over the one connection.
  const auto atServer = serverSide_.received.Get();
  EXPECT_EQ(atServer[0].id, 35);
  EXPECT_EQ(atServer[0].session, 3u);
  EXPECT_EQ(atServer[0].data, bytes);
  EXPECT_FALSE(atServer[0].hadReply);
  EXPECT_EQ(atServer[1].id, 4);
  EXPECT_TRUE(atServer[1].dataNull) << "no data travels as a null pointer";
  EXPECT_EQ(atServer[2].wait, 1);
  EXPECT_TRUE(atServer[2].hadReply);

  // Server to client: one-way, then one that waits for the handler's result.
  Bytes notice = {7, 7};
  IpcMessage fromServer = Message(11, 0, &notice, 0);
  EXPECT_TRUE(SendMsgToClient(server_, 0, &fromServer, nullptr, nullptr));
  clientSide_.result = 42;
  clientSide_.reply = {9};
  IpcMessage question = Message(5, 1, nullptr, 0);
  IpcMessage answer{};
  int result = 0;
  ASSERT_TRUE(SendMsgToClient(server_, 0, &question, &answer, &result));
  // 42 is what OnClientMessage returned, carried back separately from the reply bytes.
  EXPECT_EQ(result, 42);
  ASSERT_EQ(answer.size, 1);
  EXPECT_EQ(*static_cast<std::uint8_t*>(answer.data), 9);
  FreeMsgData(answer.data);

  ASSERT_TRUE(clientSide_.received.WaitFor(2));
  const auto atClient = clientSide_.received.Get();
  EXPECT_EQ(atClient[0].id, 11);
  EXPECT_EQ(atClient[0].data, notice);
  EXPECT_FALSE(atClient[0].hadReply);
  EXPECT_EQ(atClient[1].id, 5);
  EXPECT_TRUE(atClient[1].hadReply);
}

TEST_F(PipelinkTest, OneWayMessagesArriveInTheOrderSent) {
  StartBoth();
  for (std::uint8_t i = 0; i < 100; ++i) {
    // The added 1 keeps the first message from being empty, so front() and back() are valid for
    // it. Filling each message with its own number makes a swap or a mix of two messages visible.
    // The vector ends with each pass, so the send must be done with the bytes when it returns.
    Bytes data(static_cast<size_t>(i) * 600 + 1, i);  // up to 59,401 bytes
    IpcMessage message = Message(48, 0, &data, 0);
    ASSERT_TRUE(SendMsgToClient(server_, 0, &message, nullptr, nullptr));
  }
  ASSERT_TRUE(clientSide_.received.WaitFor(100));
  const auto got = clientSide_.received.Get();
  for (std::uint8_t i = 0; i < 100; ++i) {
    ASSERT_EQ(got[i].data.size(), static_cast<size_t>(i) * 600 + 1) << int(i);
    EXPECT_EQ(got[i].data.front(), i);
    EXPECT_EQ(got[i].data.back(), i);
  }
}

TEST_F(PipelinkTest, AServerWithoutAnAnswerFailsTheSendAtOnce) {
  StartBoth();
  serverSide_.answer = false;
  IpcMessage ask = Message(46, 1, nullptr);
  IpcMessage reply{};
  EXPECT_FALSE(SendMsgToServer(client_, &ask, &reply));
  // A failed send leaves no data, so there is nothing to free.
  EXPECT_EQ(reply.data, nullptr);
  // The connection goes on.
  serverSide_.answer = true;
  // The same connection is used again: a missing answer fails one request and not the link.
  EXPECT_TRUE(SendMsgToServer(client_, &ask, &reply));
  FreeMsgData(reply.data);
}

TEST_F(PipelinkTest, TheClientFindsARestartedServer) {
  StartBoth();
  StopServer(server_);
  server_ = 0;
  IpcMessage message = Message(45, 0, nullptr);
  // The client may notice the loss with a delay, so sends are repeated until one fails.
  EXPECT_TRUE(WaitUntil([&] { return !SendMsgToServer(client_, &message, nullptr); }));
  EXPECT_TRUE(WaitUntil([&] { return Logged("Lost the connection to "); }));

  ServerSide second;
  server_ = StartServer(&second, OnServerMessage, OnServerConnection, name_.c_str());
  ASSERT_NE(server_, 0u);
  // Repeated sends wait for the client to reconnect on its own; its handle is the same as before
  // the restart.
  EXPECT_TRUE(WaitUntil([&] { return SendMsgToServer(client_, &message, nullptr); }));
  ASSERT_TRUE(second.received.WaitFor(1));
  // Sends that failed while no server was there must not turn up later; the first message seen is
  // simply one that succeeded.
  EXPECT_EQ(second.received.Get()[0].id, 45);
  Bytes data = {1};
  IpcMessage toClient = Message(27, 0, &data, 0);
  EXPECT_TRUE(SendMsgToClient(server_, 0, &toClient, nullptr, nullptr));
  EXPECT_TRUE(clientSide_.received.WaitFor(1));
}

TEST_F(PipelinkTest, AClientStartedBeforeItsServerConnectsWhenTheServerComes) {
  // A client gets a valid handle with no server present and connects later in the background.
  StartOnlyClient();
  IpcMessage message = Message(45, 0, nullptr);
  // Until then a send fails straight to the caller.
  EXPECT_FALSE(SendMsgToServer(client_, &message, nullptr));
  server_ = StartServer(&serverSide_, OnServerMessage, OnServerConnection, name_.c_str());
  ASSERT_NE(server_, 0u);
  EXPECT_TRUE(WaitUntil([&] { return SendMsgToServer(client_, &message, nullptr); }));
}

// Starts pipe_squatter.exe holding name in the given mode; returns once the
// pipe exists.
std::unique_ptr<Child> Squat(const std::wstring& name, const wchar_t* mode) {
  static std::atomic<int> counter{0};
  const std::wstring readyName = L"engb-squatter-ready-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(counter++);
  // The event must exist before the child starts, because the child opens it by name and does not
  // create it.
  unique_handle ready = MakeEvent(readyName);
  auto squatter = std::make_unique<Child>(L"pipe_squatter.exe", L"\"" + name + L"\" " + mode + L" " + readyName);
  // Reported without ending the test, since the ASSERT macros cannot be used in a function that
  // returns a value.
  if (::WaitForSingleObject(ready.get(), 30000) != WAIT_OBJECT_0) ADD_FAILURE() << "the squatter did not start";
  // The caller must keep the returned object for as long as the name should be held; letting go of
  // it ends the squatter.
  return squatter;
}

TEST_F(PipelinkTest, ANameAlreadyHeldCannotBeServed) {
  if (RunningUnderWine()) {
    GTEST_SKIP() << "Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE: it adds an instance to a pipe another process holds";
  }
  // The holder may be a real Pipelink server or a plain message pipe; StartServer must fail for
  // both, not join as a further instance.
  for (const wchar_t* mode : {L"pipelink", L"silent"}) {
    SCOPED_TRACE(Utf8(mode));
    const std::wstring name = UniquePipeName();
    const auto squatter = Squat(name, mode);
    ServerSide other;
    const PipelinkServer server = StartServer(&other, OnServerMessage, nullptr, name.c_str());
    EXPECT_EQ(server, 0u);
    // Reached only when the check above has failed; it stops the unexpected server before the
    // local ServerSide goes away.
    if (server != 0) StopServer(server);
    EXPECT_TRUE(Logged("Cannot create the pipe " + Utf8(name)));
  }
}

TEST_F(PipelinkTest, NoCallbackAfterStopClientEvenFromInsideTheCallback) {
  StartBoth();
  clientSide_.stopInsideCallback = true;
  IpcMessage first = Message(43, 0, nullptr, 0);
  ASSERT_TRUE(SendMsgToClient(server_, 0, &first, nullptr, nullptr));
  // The message is recorded before the callback calls StopClient, so this wait alone does not
  // prove that the client has stopped. The disconnect seen by the server does.
  ASSERT_TRUE(clientSide_.received.WaitFor(1));
  client_ = 0;  // stopped by the callback
  ASSERT_TRUE(WaitUntil([&] { return serverSide_.disconnects.load() == 1; }));
  IpcMessage second = Message(43, 0, nullptr, 0);
  // With its one client gone, the server has nobody to send to.
  EXPECT_FALSE(SendMsgToClient(server_, 0, &second, nullptr, nullptr));
  ::Sleep(200);
  // The pause before this gives a late callback time to show up; the count must still be 1.
  EXPECT_EQ(clientSide_.received.Count(), 1u);
}

TEST_F(PipelinkTest, BadArgumentsAndStaleHandlesAreRefused) {
  // Each start call has one bad argument: no callback, no name, a path that is no pipe, or the
  // pipe prefix with nothing behind it. 0 is the failure value of both functions.
  EXPECT_EQ(StartClient(nullptr, nullptr, name_.c_str()), 0u);
  EXPECT_EQ(StartClient(nullptr, OnClientMessage, nullptr), 0u);
  EXPECT_EQ(StartClient(nullptr, OnClientMessage, L"C:\\not-a-pipe"), 0u);
  EXPECT_EQ(StartServer(nullptr, nullptr, nullptr, name_.c_str()), 0u);
  EXPECT_EQ(StartServer(nullptr, OnServerMessage, nullptr, L"\\\\.\\pipe\\"), 0u);
  IpcMessage message = Message(4, 0, nullptr);
  EXPECT_FALSE(SendMsgToServer(12345, &message, nullptr));
  EXPECT_FALSE(SendMsgToClient(12345, 0, &message, nullptr, nullptr));
  // The stop and free calls return nothing to check; the test is that unknown or null values pass
  // without a crash.
  StopClient(0);
  StopClient(12345);
  StopServer(12345);
  FreeMsgData(nullptr);

  StartBoth();
  EXPECT_FALSE(SendMsgToServer(client_, nullptr, nullptr));
  IpcMessage noData = Message(35, 0, nullptr);
  // Sending this as it stands would mean reading four bytes through a null pointer, so it has to
  // be refused before anything is copied.
  noData.size = 4;  // a size without data
  EXPECT_FALSE(SendMsgToServer(client_, &noData, nullptr));
  StopClient(client_);
  EXPECT_FALSE(SendMsgToServer(client_, &message, nullptr)) << "a stopped client's handle finds nothing";
  client_ = 0;
}

// A server that writes raw frames, for what a Pipelink server never sends.
class RawServer {
 public:
  // A single instance whose buffers of 1,048,576 bytes hold many of the largest frames, so the
  // test can write several in a row. In message mode each write arrives as one unit.
  explicit RawServer(const std::wstring& name)
      : pipe_(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                 1, 1 << 20, 1 << 20, 0, nullptr)) {}
  bool Accept() {
    // ERROR_PIPE_CONNECTED means that the client came in between the creation of the pipe and this
    // call, which counts as connected.
    if (!::ConnectNamedPipe(pipe_.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return false;
    // The greeting has to be the first frame, because a client refuses a server that does not send
    // one.
    pipelink::FrameHeader hello;
    hello.kind = pipelink::FrameKind::Hello;
    return Write(pipelink::EncodeFrame(hello, nullptr));
  }
  bool Write(const Bytes& frame) {
    DWORD written = 0;
    return ::WriteFile(pipe_.get(), frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr) &&
           written == frame.size();
  }
  Bytes Read() {
    // Sized for the largest frame so that one read takes a whole message. A failed read gives an
    // empty vector.
    Bytes buffer(pipelink::kMaxFrame);
    DWORD got = 0;
    if (!::ReadFile(pipe_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return {};
    buffer.resize(got);
    return buffer;
  }

 private:
  unique_file pipe_;
};

// Builds a frame whose size field matches its data; the tests then add or remove bytes at the end
// to make the two disagree.
Bytes MessageFrame(std::uint32_t sequence, std::uint16_t id, std::uint8_t wait, const Bytes& data) {
  pipelink::FrameHeader header;
  header.kind = pipelink::FrameKind::Message;
  header.sequence = sequence;
  header.id = id;
  header.wait = wait;
  header.size = static_cast<std::uint16_t>(data.size());
  return pipelink::EncodeFrame(header, data.empty() ? nullptr : data.data());
}

TEST_F(PipelinkTest, AFrameWhoseSizeDisagreesIsDroppedAndTheConnectionStaysUsable) {
  RawServer raw(name_);
  // Accept blocks until a client connects, so it needs its own thread while this one starts the
  // client. After the join, the connection is made and the greeting has been attempted.
  std::thread acceptor([&] { raw.Accept(); });
  StartOnlyClient();
  acceptor.join();

  Bytes cut = MessageFrame(77, 48, 0, {1, 2, 3, 4});
  cut.pop_back();  // the size field says 4, 3 bytes follow
  ASSERT_TRUE(raw.Write(cut));
  Bytes longer = MessageFrame(78, 48, 0, {1, 2, 3, 4});
  longer.push_back(5);
  ASSERT_TRUE(raw.Write(longer));
  ASSERT_TRUE(raw.Write(Bytes(pipelink::kMaxFrame + 100, 0x50)));  // longer than any frame
  // Sent last on purpose: once it arrives, the client has already dealt with the three bad frames
  // before it.
  ASSERT_TRUE(raw.Write(MessageFrame(79, 27, 0, {4, 0, 0, 0})));

  ASSERT_TRUE(clientSide_.received.WaitFor(1));
  ::Sleep(100);
  // Read after a short pause, so a bad frame delivered late would show up as a second entry.
  const auto got = clientSide_.received.Get();
  ASSERT_EQ(got.size(), 1u) << "only the well-formed message arrives";
  EXPECT_EQ(got[0].id, 27);
  EXPECT_EQ(got[0].data, (Bytes{4, 0, 0, 0}));
  // The header takes 21 bytes: with 3 data bytes left the client receives 24, and with 5 it
  // receives 26. The limit of 65556 is the same 21 plus 65,535, the largest value of the 16-bit
  // size field.
  EXPECT_TRUE(Logged("Dropped a frame on " + Utf8(name_) + ": size field disagrees with the bytes received (24 bytes received)"));
  EXPECT_TRUE(Logged("Dropped a frame on " + Utf8(name_) + ": size field disagrees with the bytes received (26 bytes received)"));
  EXPECT_TRUE(Logged("Dropped a frame on " + Utf8(name_) + ": longer than 65556 bytes"));
}

TEST_F(PipelinkTest, ABrokenMessageThatWaitsIsAnsweredWithNoReply) {
  RawServer raw(name_);
  std::thread acceptor([&] { raw.Accept(); });
  StartOnlyClient();
  acceptor.join();
  Bytes cut = MessageFrame(77, 48, 1, {1, 2, 3, 4});
  cut.pop_back();
  ASSERT_TRUE(raw.Write(cut));
  // The sender of a broken message that waits hears that no answer comes.
  const Bytes frame = raw.Read();
  const auto answer = pipelink::DecodeFrame(frame.data(), frame.size());
  ASSERT_EQ(answer.error, pipelink::FrameError::None);
  EXPECT_EQ(answer.header.kind, pipelink::FrameKind::NoReply);
  // The answer repeats the sequence number of the broken message, which is how a sender would
  // match it to the request that waits. The header is therefore still read when the data is cut.
  EXPECT_EQ(answer.header.sequence, 77u);
}

// Squatters: the pipe is there before the real server, held by a program that
// is not a Pipelink server.
TEST_F(PipelinkTest, APipeHeldByAnotherKindOfServerIsRefused) {
  // The second field is the reason expected in the log, so each row also checks that the client
  // refused for the right cause.
  const struct {
    const wchar_t* mode;
    const char* logged;
  } cases[] = {
      {L"byte", "not a message pipe"},
      {L"silent", "the server did not greet as a Pipelink server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.mode));
    const std::wstring name = UniquePipeName();
    const auto squatter = Squat(name, c.mode);

    ClientSide side;
    const PipelinkClient client = StartClient(&side, OnClientMessage, name.c_str());
    // The handle is valid even though the pipe is unusable, because the client judges the server
    // after StartClient has returned.
    ASSERT_NE(client, 0u);
    EXPECT_TRUE(WaitUntil([&] { return Logged("Refused " + Utf8(name) + ": " + c.logged); }));
    IpcMessage message = Message(35, 0, nullptr);
    EXPECT_FALSE(SendMsgToServer(client, &message, nullptr)) << "nothing goes to a refused server";
    // Stopped before the local ClientSide ends, since the callback holds a pointer to it.
    StopClient(client);
  }
}

TEST_F(PipelinkTest, ARefusedNameIsTakenOnceTheRealServerHoldsIt) {
  auto squatter = Squat(name_, L"silent");
  StartOnlyClient();
  // Makes sure that the client has met the squatter and turned it down before the name changes
  // hands.
  ASSERT_TRUE(WaitUntil([&] { return Logged("Refused " + Utf8(name_)); }));
  // The squatter has to end before StartServer, which fails while another process holds the name.
  squatter.reset();  // ended; its pipe goes with it
  server_ = StartServer(&serverSide_, OnServerMessage, OnServerConnection, name_.c_str());
  ASSERT_NE(server_, 0u);
  IpcMessage message = Message(45, 0, nullptr);
  // The client has to come back to a name it has refused, so this wait gets a longer limit than
  // the others.
  EXPECT_TRUE(WaitUntil([&] { return SendMsgToServer(client_, &message, nullptr); }, 20000));
}

TEST(ServerTrust, OnlyLocalSystemOrTheClientsOwnUserIsTrusted) {
  // Turns SID text into bytes. The bytes are copied into the result before the owner frees the
  // system's block, and text that cannot be converted gives an empty value.
  auto sid = [](const wchar_t* text) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(text, &sid)) return pipelink::SidBytes();
    unique_hlocal owner(sid);
    const auto* bytes = static_cast<const BYTE*>(sid);
    return pipelink::SidBytes(bytes, bytes + ::GetLengthSid(sid));
  };
  const pipelink::SidBytes own = pipelink::CurrentUser();
  // An empty value would turn the own-user rows into checks of an unknown user.
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(pipelink::ProcessUser(::GetCurrentProcessId()), own) << "this process's server would be its own user";

  const pipelink::SidBytes otherUser = sid(L"S-1-5-21-1004336348-1177238915-682003330-1001");
  // Were the test run under this very account, the "another user" row would expect the wrong
  // result.
  ASSERT_NE(otherUser, own);
  // LocalSystem is trusted even when the client's user is unknown. The own-user rule needs both
  // values: an empty one on either side gives no trust, and a SID one byte short does not match,
  // so the whole value counts.
  const struct {
    const char* server;
    pipelink::SidBytes serverUser;
    pipelink::SidBytes clientUser;
    bool trusted;
  } cases[] = {
      {"the client's own user", own, own, true},
      {"LocalSystem", sid(L"S-1-5-18"), own, true},
      {"LocalSystem, client unknown", sid(L"S-1-5-18"), {}, true},
      {"another user", otherUser, own, false},
      {"LocalService", sid(L"S-1-5-19"), own, false},
      {"NetworkService", sid(L"S-1-5-20"), own, false},
      {"the Administrators group", sid(L"S-1-5-32-544"), own, false},
      {"Everyone", sid(L"S-1-1-0"), own, false},
      {"own user, client unknown", own, {}, false},
      {"no user", {}, own, false},
      {"a cut SID", pipelink::SidBytes(own.begin(), own.end() - 1), own, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pipelink::IsTrustedServerUser(c.serverUser, c.clientUser), c.trusted) << c.server;
  }
  EXPECT_EQ(pipelink::SidText(sid(L"S-1-5-18")), L"S-1-5-18");
}

TEST(PipeSecurity, UsersMayUseThePipeButNeverAddInstances) {
  const std::wstring sddl = pipelink::PipeSecurity::Sddl(L"S-1-5-21-1-2-3-1000");
  // The P shields the list from inherited entries. System, administrators and the given user get
  // full access, while authenticated users get a fixed mask: its last digit B is 8+2+1, without
  // the 4 that would allow new instances.
  EXPECT_EQ(sddl, L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;S-1-5-21-1-2-3-1000)(A;;0x0012018B;;;AU)");
  // This right shares its bit with FILE_APPEND_DATA, which generic write includes, so widening the
  // client mask to generic write would let users add pipe instances.
  EXPECT_EQ(pipelink::kClientAccess & FILE_CREATE_PIPE_INSTANCE, 0u);
  EXPECT_EQ(pipelink::kClientAccess & (WRITE_DAC | WRITE_OWNER | DELETE), 0u);
  // Windows asks for this right when a client switches its handle to message reading, so removing
  // it from the mask would break connecting.
  EXPECT_NE(pipelink::kClientAccess & FILE_WRITE_ATTRIBUTES, 0u) << "clients set the message read mode";
}

TEST_F(PipelinkTest, TheServedPipeCarriesItsAccessList) {
  server_ = StartServer(&serverSide_, OnServerMessage, nullptr, name_.c_str());
  ASSERT_NE(server_, 0u);
  // Asks for READ_CONTROL alone, which is enough to read the access list and needs no right to
  // read or write data.
  unique_file probe(::CreateFileW(name_.c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(probe) << ::GetLastError();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = ::GetSecurityInfo(probe.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         nullptr, nullptr, &descriptor);
  // Takes ownership before the status check, so the descriptor is freed even if the test ends
  // there.
  unique_hlocal owner(descriptor);
  ASSERT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  wchar_t* text = nullptr;
  ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                    DACL_SECURITY_INFORMATION, &text, nullptr));
  unique_hlocal textOwner(text);
  const std::string dacl = Utf8(text);
  // Compares single entries and not the whole text, since the user's SID differs between machines
  // and Windows stores generic rights as specific ones.
  EXPECT_THAT(dacl, HasSubstr(";;;AU)"));
  EXPECT_THAT(dacl, HasSubstr(";;;SY)"));
  EXPECT_THAT(dacl, testing::Not(HasSubstr(";;;WD)"))) << "Everyone has no entry";
  EXPECT_THAT(dacl, testing::Not(HasSubstr(";;;AN)"))) << "Anonymous has no entry";
}

}  // namespace
