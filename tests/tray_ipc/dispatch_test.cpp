// The dispatch table and the pieces of the pipe layer that need no pipe:
// the inbound queue's copies, the queue itself and the lock watcher.
#include "tests/tray_ipc/tray_fixture.h"
#include "tray/inbound_queue.h"
#include "tray/ipc_ids.h"
#include "tray/lock_watcher.h"
#include "tray/service_messages.h"

#include <gmock/gmock.h>

#include <atomic>

using namespace engb;
using namespace engb::test;
using namespace engb::tray;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes each unit low byte first and closes with a two-byte zero, so u"T" becomes 54 00 00 00.
Bytes Utf16z(const std::u16string& text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// A complete message 11 of 38 bytes: 10 for the body, 4 for the title, 9 for the link, then 15 for
// width, height and seconds (4 each), the popup id (2) and the flag (1). Dropping the last byte
// removes just the flag, which is enough for the dispatch to reject it.
Bytes Popup() {
  Bytes bytes = Utf16z(u"Body");
  const Bytes title = Utf16z(u"T");
  bytes.insert(bytes.end(), title.begin(), title.end());
  const std::string link("http://x", 9);  // with its terminator
  bytes.insert(bytes.end(), link.begin(), link.end());
  for (std::uint8_t b : {10, 0, 0, 0, 20, 0, 0, 0, 5, 0, 0, 0, 9, 0, 1}) bytes.push_back(b);
  return bytes;
}

class DispatchTest : public testing::Test {
 protected:
  void SetUp() override { SetServiceActions(&actions_); }
  // The dispatch keeps a plain pointer to the actions, so it has to be cleared before the fixture
  // that owns them goes away.
  void TearDown() override { SetServiceActions(nullptr); }
  RecordingActions actions_;
};

TEST_F(DispatchTest, EachIdRunsItsActionWhenItsDataFitsTheLayout) {
  const Bytes popup = Popup();
  // The settings rows turn on one bit: 4 and 0xFFFFFFFF both contain 0x04 and refresh the proxy,
  // while 0x0B (8 + 2 + 1) does not. The consent text is built with an explicit length of 11, 8
  // for "consent:" and 3 for the data, because the recorder keeps the terminating zero as part of
  // the data.
  const struct {
    std::uint16_t id;
    Bytes data;
    std::string action;  // empty: none
  } cases[] = {
      {ID_SHOW_NOTIFICATION, popup, "popup:Body|T|http://x|10|20|5|9|1"},
      {ID_SHOW_NOTIFICATION, Bytes(popup.begin(), popup.end() - 1), ""},
      {ID_SHOW_NOTIFICATION, {}, ""},
      {ID_SETTINGS_CHANGED, {4, 0, 0, 0}, "proxy"},
      {ID_SETTINGS_CHANGED, {0xFF, 0xFF, 0xFF, 0xFF}, "proxy"},
      {ID_SETTINGS_CHANGED, {0x0B, 0, 0, 0}, ""},
      {ID_SETTINGS_CHANGED, {4, 0, 0}, ""},
      {ID_AUTO_UPGRADE_PROMPT, {}, "upgrade"},
      {ID_SHOW_NOTICE, {}, "notice:233"},
      {ID_RESTART_OR_SHUTDOWN, {0x06, 0, 0, 0}, "restart:6"},
      {ID_RESTART_OR_SHUTDOWN, {0x06, 0}, ""},
      {ID_REMOTE_IT_USER_CONSENT_REQUEST, {'a', 'b', 0}, std::string("consent:ab\0", 11)},
      {ID_REMOTE_IT_USER_CONSENT_REQUEST, {'a', 'b'}, ""},
      {ID_REMOTE_IT_USER_CONSENT_REQUEST, {}, ""},
      {ID_LOCK_WORKSTATION, {}, "lock"},
      {ID_WEBFILTER_REQUEST_5, {1}, ""},
      {ID_NETWORK_REQUEST, {}, ""},
      {0, {}, ""},
      {99, {1, 2, 3, 4}, ""},
      {0xFFFF, {}, ""},
  };
  for (const auto& c : cases) {
    // A recorder for each row keeps the actions of one case out of the next.
    RecordingActions recorder;
    SetServiceActions(&recorder);
    Bytes data = c.data;
    IpcMessage message{};
    message.id = c.id;
    message.size = static_cast<std::uint16_t>(data.size());
    // An empty vector may still return a non-null data(), so the null pointer of a message without
    // data is set explicitly.
    message.data = data.empty() ? nullptr : data.data();
    EXPECT_EQ(DispatchServiceMessage(&message, nullptr), 0) << c.id;
    const std::string& expected = c.action;
    if (expected.empty()) {
      EXPECT_TRUE(recorder.Names().empty()) << c.id << " " << testing::PrintToString(recorder.Names());
    } else {
      EXPECT_THAT(recorder.Names(), testing::ElementsAre(expected)) << c.id;
    }
  }
  EXPECT_EQ(DispatchServiceMessage(nullptr, nullptr), 0);
  // The recorders of the loop no longer exist, so the pointer must be cleared before a valid
  // message is dispatched again.
  SetServiceActions(nullptr);
  IpcMessage lock{};
  lock.id = ID_LOCK_WORKSTATION;
  EXPECT_EQ(DispatchServiceMessage(&lock, nullptr), 0) << "no actions set: nothing runs";
}

TEST(InboundQueue, CopiesOwnTheirDataAndAnEmptyMessageHasANullPointer) {
  Bytes data = {1, 2, 3};
  IpcMessage message{};
  message.sessionId = 4;
  message.id = 48;
  message.size = 3;
  message.data = data.data();
  const auto copy = CopyIpcMessage(message);
  data[0] = 9;  // the library reuses its buffer after the callback
  ASSERT_NE(copy->record.data, nullptr);
  EXPECT_NE(copy->record.data, static_cast<void*>(data.data()));
  EXPECT_EQ(static_cast<std::uint8_t*>(copy->record.data)[0], 1);
  EXPECT_EQ(copy->record.sessionId, 4u);
  EXPECT_EQ(copy->record.id, 48);
  EXPECT_EQ(copy->record.size, 3);

  message.size = 0;  // a pointer without bytes behind it
  EXPECT_EQ(CopyIpcMessage(message)->record.data, nullptr);
}

TEST(InboundQueue, EveryEntryIsAnnouncedAndTakenOldestFirst) {
  // A message-only window is enough: the notices are posted to this thread's queue and taken out
  // with PeekMessage, so no window procedure has to handle them.
  const HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  CInboundQueue queue;
  for (std::uint16_t id = 1; id <= 3; ++id) {
    IpcMessage message{};
    message.id = id;
    queue.Push(message, window, kMsgQueuedPipeMessage);
  }
  int notices = 0;
  MSG msg;
  while (::PeekMessageW(&msg, window, kMsgQueuedPipeMessage, kMsgQueuedPipeMessage, PM_REMOVE)) ++notices;
  EXPECT_EQ(notices, 3);
  EXPECT_EQ(queue.Pop()->record.id, 1);
  EXPECT_EQ(queue.Pop()->record.id, 2);
  // Entry 3 is still queued here. Clear drops it, and Pop on the empty queue gives a null pointer.
  queue.Clear();
  EXPECT_EQ(queue.Pop(), nullptr);
  ::DestroyWindow(window);
}

TEST(LockWatcher, LocksForEverySignalUntilStoppedAndStartsAgain) {
  // The process id keeps runs that overlap on one machine from signalling each other through the
  // global name.
  const std::wstring name = L"Global\\engb-test-lock-" + std::to_wstring(::GetCurrentProcessId());
  // Declared before the watcher, so the counter outlives the thread that increments it.
  std::atomic<int> locks{0};
  CWorkstationLockWatcher watcher([&] { ++locks; }, name);
  ASSERT_TRUE(watcher.Start());
  ASSERT_TRUE(watcher.Start()) << "a running watcher is left alone";
  // Opening instead of creating proves that the watcher made the event. The handle also keeps the
  // event object alive between Stop and the second Start, and with it the signal set in between.
  unique_handle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()));
  ASSERT_TRUE(event);
  ::SetEvent(event.get());
  // The first signal must be consumed before the next is set, since two sets of an auto-reset
  // event in a row can count as one.
  ASSERT_TRUE(WaitUntil([&] { return locks.load() == 1; }));
  ::SetEvent(event.get());
  ASSERT_TRUE(WaitUntil([&] { return locks.load() == 2; }));

  watcher.Stop(kLockWatcherStopWaitMs);
  EXPECT_FALSE(watcher.running());
  ::SetEvent(event.get());  // auto-reset: stays set for the next watcher
  ::Sleep(100);
  EXPECT_EQ(locks.load(), 2);
  ASSERT_TRUE(watcher.Start());
  EXPECT_TRUE(watcher.running());
  // No new signal is needed: the third lock comes from the one left set while the watcher was
  // stopped.
  ASSERT_TRUE(WaitUntil([&] { return locks.load() == 3; }));
}

}  // namespace
