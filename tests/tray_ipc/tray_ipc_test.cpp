// The tray's pipe layer against cmsim over real pipes.
#include "common/registration_mutex.h"
#include "tests/tray_ipc/tray_fixture.h"
#include "tray/core/message_layouts.h"
#include "tray/ipc_ids.h"
#include "tray/ipc_log_texts.h"
#include "tray/lock_watcher.h"

#include <gmock/gmock.h>

using namespace engb;
using namespace engb::test;
using namespace engb::tray;
using testing::ElementsAre;

namespace {

// cmsim's journal gives the session with each message, and the tray under test runs in this
// process.
std::uint32_t OwnSession() {
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  return session;
}

// Least significant byte first, so 0x100 becomes "00010000".
std::string Word32(std::uint32_t value) {
  const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                           static_cast<std::uint8_t>(value >> 16),
                                           static_cast<std::uint8_t>(value >> 24)};
  return Hex(bytes);
}

// The data of message 11, field by field.
std::string PopupHex(const std::u16string& body, const std::u16string& title, const std::string& link,
                     std::uint32_t width, std::uint32_t height, std::uint32_t seconds, std::uint16_t id, bool skip) {
  // Both texts are written as UTF-16 with a two-byte terminator, the link as single bytes with one
  // zero.
  std::vector<std::uint8_t> bytes;
  for (const std::u16string* text : {&body, &title}) {
    for (char16_t unit : *text) {
      bytes.push_back(static_cast<std::uint8_t>(unit));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
  }
  bytes.insert(bytes.end(), link.begin(), link.end());
  bytes.push_back(0);
  std::string hex = Hex(bytes) + Word32(width) + Word32(height) + Word32(seconds);
  // The popup id has only two bytes, low byte first, so 3 becomes "0300".
  hex += Hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)});
  return hex + (skip ? "01" : "00");
}

class TrayIpcTest : public TrayIpcFixture {
 protected:
  // Init waits for both clients while cmsim runs, so a test may send as soon as this returns.
  // Tests that leave out a library, preset values or do without cmsim take the steps themselves.
  void StartAll(const std::wstring& cmsimOptions = L"") {
    Stage();
    StartCmsim(cmsimOptions);
    ASSERT_TRUE(Init());
  }
  void Send(const std::wstring& arguments) {
    const ChildResult sent = Cmsim(L"send " + arguments);
    ASSERT_EQ(sent.exitCode, 0u) << sent.output;
  }
  // The tray's messages to the client manager, as "id:hex".
  std::vector<std::string> SentToClientManager(size_t atLeast) {
    // The number is only a lower bound for the wait. The whole list is returned, so a message too
    // many still shows up in the caller's comparison.
    EXPECT_TRUE(WaitUntil([&] { return TrayMessages().size() >= atLeast; }))
        << "cmsim's journal: " << cmsim_.JournalSummary() << "\nsend failures logged: " << CountLogged(log_texts::kSendFailed);
    std::vector<std::string> sent;
    for (const auto& m : TrayMessages()) {
      EXPECT_EQ(m["session"].GetUint(), OwnSession());
      sent.push_back(std::to_string(m["id"].GetInt()) + ":" + m["data"].GetString());
    }
    return sent;
  }
};

TEST_F(TrayIpcTest, ABurstOfOneWayMessagesIsHandledInArrivalOrderOnTheUiThread) {
  StartAll();
  std::wstring burst = L"48";
  // One command carries all ten messages, with the values 0x100 to 0x109. They are recorded in
  // decimal as "restart:256" to "restart:265", so a swap or a loss is visible.
  for (std::uint32_t i = 0; i < 10; ++i) burst += L" --data " + Wide(Word32(0x100 + i));
  Send(burst);
  ASSERT_TRUE(actions_.WaitFor(10));
  const auto actions = actions_.Actions();
  ASSERT_EQ(actions.size(), 10u);
  for (std::uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(actions[i].what + ":" + actions[i].detail, "restart:" + std::to_string(0x100 + i));
    EXPECT_EQ(actions[i].thread, window_->threadId()) << "handled on the user-interface thread";
  }
}

TEST_F(TrayIpcTest, AMessageThatWaitsIsHandledOnThePipeThreadAndAnswered) {
  StartAll();
  Send(L"43 --wait");
  // No wait is needed: the command ends only after the answer has come back, and by then the
  // action must be on record.
  const auto actions = actions_.Actions();
  ASSERT_EQ(actions.size(), 1u) << "handled before the answer went back";
  EXPECT_EQ(actions[0].what, "notice");
  EXPECT_NE(actions[0].thread, window_->threadId());
  // Neither the window's thread nor the test's, which leaves a thread of the pipe layer.
  EXPECT_NE(actions[0].thread, ::GetCurrentThreadId());
  const auto sent = Journal("sent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0]["answered"].GetBool());
  EXPECT_EQ(sent[0]["result"].GetInt(), 0);
}

TEST_F(TrayIpcTest, AOneWayMessageWithoutDataReachesItsHandlerWithANullPointer) {
  StartAll();
  Send(L"5 --pipe webfilter");
  ASSERT_TRUE(WaitUntil([&] { return WebFilterCalls().size() == 1; }));
  const auto calls = WebFilterCalls();
  const auto& call = calls[0];
  EXPECT_EQ(call["id"].GetInt(), 5);
  EXPECT_EQ(call["size"].GetInt(), 0);
  EXPECT_TRUE(call["data"].IsNull()) << "no data is a null pointer";
  EXPECT_FALSE(call["reply"].GetBool()) << "one-way: nothing to fill";
  EXPECT_EQ(call["window"].GetInt64(), reinterpret_cast<std::intptr_t>(window_->hwnd()));
}

TEST_F(TrayIpcTest, ANotificationCutShortAnywhereShowsNothing) {
  StartAll();
  const std::string full = PopupHex(u"Scan finished", u"Quenvar", "https://portal.example.test/", 320, 140, 15, 3, true);
  // Cut inside the body, the title, the link, the width, the popup id, and
  // before the flag (every field is 2 hex digits per byte).
  const size_t bodyEnd = (13 + 1) * 4;
  // With the numbers filled in, the body ends at 56 digits, the title at 88 and the link at 146.
  // Three words, the id and the flag add 30, which makes 176 for the full message. The cuts
  // therefore fall at 12, 60, 98, 150, 172 and 174.
  const size_t titleEnd = bodyEnd + (7 + 1) * 4;
  const size_t linkEnd = titleEnd + (28 + 1) * 2;
  std::wstring sends = L"11";
  for (size_t cut : {size_t{6} * 2, bodyEnd + 4, titleEnd + 10, linkEnd + 4, linkEnd + 24 + 2, full.size() - 2}) {
    sends += L" --data " + Wide(full.substr(0, cut));
  }
  sends += L" --data " + Wide(full);
  Send(sends);
  // One-way messages are handled in arrival order, so once this notice is recorded the six cut
  // messages have been dispatched as well. A popup from one of them would stand in the list ahead
  // of it.
  Send(L"43");  // marks the end
  ASSERT_TRUE(actions_.WaitFor(2));
  EXPECT_THAT(actions_.Names(),
              ElementsAre("popup:Scan finished|Quenvar|https://portal.example.test/|320|140|15|3|1", "notice:233"));
}

TEST_F(TrayIpcTest, WebFilterRequestsAreAnsweredZeroWithoutTheWebFilterLibrary) {
  // Unlike the other three libraries, this one may be missing and Init still succeeds.
  Stage({L"Corekit.dll", L"Pipelink.dll", L"Rulecache.dll"});
  StartCmsim();
  ASSERT_TRUE(Init());
  // Every request waits for its answer, so the journal is complete when the loop ends.
  for (const wchar_t* id : {L"5", L"7", L"9", L"37"}) Send(std::wstring(id) + L" --wait --pipe webfilter --data 0102");
  const auto sent = Journal("sent");
  ASSERT_EQ(sent.size(), 4u);
  for (const auto& s : sent) {
    EXPECT_TRUE(s["answered"].GetBool());
    EXPECT_EQ(s["result"].GetInt(), 0) << s["id"].GetInt();
    EXPECT_STREQ(s["reply"].GetString(), "");
  }
  EXPECT_TRUE(WebFilterCalls().empty());
}

TEST_F(TrayIpcTest, WebFilterRequestsArePassedToTheWebFilterLibrary) {
  Stage();
  // The result and the reply are set before Init loads the library, and they must come back to
  // cmsim unchanged.
  install_->Set(L"WebFilterResult", 7);
  install_->Set(L"WebFilterReplyData", L"6f6b");
  StartCmsim();
  ASSERT_TRUE(Init());
  const int ids[] = {5, 7, 9, 37};
  for (int id : ids) Send(std::to_wstring(id) + L" --wait --pipe webfilter --data 0102");
  const auto sent = Journal("sent");
  const auto calls = WebFilterCalls();
  ASSERT_EQ(sent.size(), 4u);
  ASSERT_EQ(calls.size(), 4u);
  // Each request was answered before the next was sent, so entry i of both journals belongs to
  // ids[i].
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(sent[i]["result"].GetInt(), 7);
    EXPECT_STREQ(sent[i]["reply"].GetString(), "6f6b");
    EXPECT_EQ(calls[i]["id"].GetInt(), ids[i]);
    EXPECT_EQ(calls[i]["wait"].GetInt(), 1);
    EXPECT_STREQ(calls[i]["data"].GetString(), "0102");
    EXPECT_TRUE(calls[i]["reply"].GetBool());
    EXPECT_NE(calls[i]["client"].GetInt64(), 0) << "the address of the web-filter client handle";
    EXPECT_EQ(calls[i]["window"].GetInt64(), reinterpret_cast<std::intptr_t>(window_->hwnd()));
  }
}

TEST_F(TrayIpcTest, TheNetworkQueryFollowsTheClientManagersAnswer) {
  StartAll();
  // The last row is the fallback: a query that gets no answer counts as in use.
  const struct {
    const wchar_t* answer;
    bool inUse;
    bool answered;
  } cases[] = {{L"in-use", true, true}, {L"not-in-use", false, true}, {L"none", true, false}};
  size_t asked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.answer));
    ASSERT_EQ(Cmsim(std::wstring(L"network ") + c.answer).exitCode, 0u);
    EXPECT_EQ(IsCurrentNetworkInUse(), c.inUse);
    const auto messages = TrayMessages();
    // Each call must add exactly one query, which shows that an earlier answer is not reused.
    ASSERT_EQ(messages.size(), ++asked);
    const auto& query = messages.back();
    EXPECT_EQ(query["id"].GetInt(), ID_QUERY_NETWORK_IN_USE);
    EXPECT_EQ(query["wait"].GetInt(), 1);
    EXPECT_EQ(query["size"].GetInt(), 0);
    EXPECT_EQ(query["answered"].GetBool(), c.answered);
  }
}

TEST_F(TrayIpcTest, WithoutTheClientManagerTheNetworkCountsAsInUse) {
  Stage();
  ASSERT_TRUE(Init());  // no cmsim: the clients find no server
  // With no server to ask, the result is the same as for an unanswered query.
  EXPECT_TRUE(IsCurrentNetworkInUse());
  EXPECT_TRUE(HasClientManagerPipe()) << "the client runs and waits for its server";
}

TEST_F(TrayIpcTest, EverySentMessageCarriesItsLayout) {
  StartAll();
  const std::string path = "c:\\program files\\mozilla firefox\\firefox.exe";
  SendUserLoginDetails(L"J\u00f6rg", path);
  // Only the low 32 bits of the first value are sent: 0x11223344 goes out as 44332211, followed by
  // 0x55667788 as 88776655.
  ASSERT_TRUE(ForwardTrayRequest(static_cast<WPARAM>(0xAABBCCDD11223344ull), 0x55667788));
  // The size field has 16 bits, so 70,000 - 65,536 = 4,464 bytes are expected to arrive.
  std::vector<std::uint8_t> copyData(70000);
  // The pattern repeats only every 256 bytes, so data taken from a slightly wrong offset would not
  // match.
  for (size_t i = 0; i < copyData.size(); ++i) copyData[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(ForwardCopyData(copyData.data(), static_cast<DWORD>(copyData.size())));
  // Only the low byte of the value is sent, hence "34" below.
  ASSERT_TRUE(SendAllowRemoteConnection(0x1234));
  // Four of these go to the client manager. The cache command goes to the web filter's pipe
  // instead, so the ninth message in the list below is 55, from the online-backup preparation.
  for (std::uint16_t id : {ID_REAUTHENTICATE, ID_AUTO_UPGRADE_ACCEPTED, ID_PERFORM_DEVICE_DETECTION,
                           ID_USE_CURRENT_NETWORK, ID_CLEAR_CACHE}) {
    SendTrayCommand(id);
  }
  PrepareOnlineBackup();

  // The user name is UTF-16 with a two-byte terminator, while the path is single bytes with one
  // zero.
  const std::string login = "4a00f60072006700" "0000" + Hex(path) + "00";
  const std::vector<std::uint8_t> firstCopyBytes(copyData.begin(), copyData.begin() + 4464);
  EXPECT_THAT(SentToClientManager(9),
              ElementsAre("35:" + login, "52:4433221188776655", "53:" + Hex(firstCopyBytes), "54:34", "4:", "40:",
                          "45:", "47:", "55:"));
  EXPECT_EQ(CountLogged(log_texts::kSendFailed), 0u);
  const auto messages = TrayMessages();
  ASSERT_EQ(messages.size(), 9u);
  EXPECT_EQ(messages[2]["size"].GetInt(), 4464) << "the low 16 bits of 70,000";
  EXPECT_EQ(messages[8]["wait"].GetInt(), 1) << "the online-backup preparation waits";
  ASSERT_TRUE(WaitUntil([&] { return TrayMessages("webfilter").size() == 1; }));
  EXPECT_EQ(TrayMessages("webfilter")[0]["id"].GetInt(), ID_CLEAR_CACHE);
}

TEST_F(TrayIpcTest, TheConsentAnswerEchoesTheRequestWithItsFirstByteReplaced) {
  // Set before the pipes are up, so the callback is in place when the first request can arrive.
  actions_.onConsent = [](const IpcMessage& request) { SendConsentResponse(request, 1); };
  StartAll();
  Send(L"49 --data " + Wide(Hex(std::string("0|Help desk|4711\0", 17))));
  ASSERT_TRUE(actions_.WaitFor(1));
  EXPECT_EQ(actions_.Actions()[0].thread, window_->threadId());
  // The character 0 (0x30) becomes the byte 0x01. The other 16 bytes, including the terminator,
  // come back as they were sent.
  EXPECT_THAT(SentToClientManager(1), ElementsAre("50:" + Hex(std::string("\x01|Help desk|4711\0", 17))));
}

// The pipe layer gives this answer itself; the actions interface has no call for it.
TEST_F(TrayIpcTest, TheNetworkRequestIsAnsweredWithUseCurrentNetwork) {
  StartAll();
  Send(L"46");
  EXPECT_THAT(SentToClientManager(1), ElementsAre("47:"));
}

TEST_F(TrayIpcTest, ShuttingDownTwiceStopsEachClientOnce) {
  StartAll();
  Shutdown();
  // The second call must find nothing left to stop. Tear-down relies on this too, because it shuts
  // down once more.
  Shutdown();
  EXPECT_EQ(CountLogged(log_texts::kStoppingClientManager), 1u);
  EXPECT_EQ(CountLogged(log_texts::kStoppingWebFilter), 1u);
  EXPECT_TRUE(WaitUntil([&] { return Journal("disconnected").size() == 2; }));
  EXPECT_FALSE(HasClientManagerPipe());
  // Skipped means there is no client to send with. A client that exists but has no server reports
  // Failed, as the restart test shows.
  EXPECT_EQ(SendTrayMessage(PipeTarget::ClientManager, ID_REAUTHENTICATE), SendResult::Skipped);
  ProcessQueuedMessage();  // nothing queued, nothing happens
  EXPECT_TRUE(actions_.Actions().empty());
  EXPECT_EQ(::GetModuleHandleW(install_->Path(L"Rulecache.dll").c_str()), nullptr) << "freed";
}

TEST_F(TrayIpcTest, TheTrayFindsCmsimAgainAfterItRestarts) {
  StartAll();
  StopCmsim();
  // The loss of the server may be noticed only after a moment, so sends are repeated until one
  // fails.
  EXPECT_TRUE(WaitUntil([&] { return SendTrayMessage(PipeTarget::ClientManager, ID_REAUTHENTICATE) == SendResult::Failed; }));
  StartCmsim();
  // Two rather than four connections are expected, so cmsim's journal has to begin anew with each
  // start.
  ASSERT_TRUE(WaitUntil([&] { return Journal("connected").size() == 2; })) << "both clients came back";
  EXPECT_TRUE(WaitUntil([&] { return SendTrayMessage(PipeTarget::ClientManager, ID_REAUTHENTICATE) == SendResult::Sent; }));
  Send(L"51");
  ASSERT_TRUE(actions_.WaitFor(1));
  EXPECT_EQ(actions_.Names()[0], "lock");
  // The polling stops at the first successful send, so exactly one message 4 may reach the new
  // cmsim.
  EXPECT_THAT(SentToClientManager(1), ElementsAre("4:"));
}

TEST_F(TrayIpcTest, APipeHeldByAProgramThatIsNotTheClientManagerIsRefused) {
  Stage();
  const std::wstring ready = L"engb-tray-squatter-" + std::to_wstring(::GetCurrentProcessId());
  unique_handle readyEvent = MakeEvent(ready);
  Child squatter(L"pipe_squatter.exe", std::wstring(L"\"") + kClientManagerPipe + L"\" silent " + ready);
  // The other program must hold the pipe before the clients start looking for it. cmsim is not
  // running, so Init does not wait for connections.
  ASSERT_EQ(::WaitForSingleObject(readyEvent.get(), 30000), WAIT_OBJECT_0);
  ASSERT_TRUE(Init());
  EXPECT_TRUE(WaitUntil([&] {
    return LoggedContaining("Refused \\\\.\\pipe\\_tolvane_pipelink_clientmanager_: the server did not greet");
  }));
  SendTrayCommand(ID_PERFORM_DEVICE_DETECTION);
  // The client exists but has no accepted server, so the send fails and is logged once instead of
  // being skipped.
  EXPECT_EQ(CountLogged(log_texts::kSendFailed), 1u) << "nothing goes to the squatter";
  EXPECT_TRUE(IsCurrentNetworkInUse());
}

TEST_F(TrayIpcTest, APipeServedByAnotherAccountIsRefused) {
  if (RunningUnderWine()) {
    GTEST_SKIP() << "Wine runs every process as the same account; the decision on the token users is tested in "
                    "pipelink_tests (ServerTrust)";
  }
  GTEST_SKIP() << "needs a second Windows account to serve the client manager's pipe";
}

TEST_F(TrayIpcTest, InitLoadsTheLibrariesByPathAndStopsAtTheFirstMissingOne) {
  // Each row leaves out one of the required libraries, in the order in which they are loaded.
  // Webfilter.dll is absent from all three, yet the message names the required one.
  const struct {
    std::vector<std::wstring> staged;
    const char* logged;
  } cases[] = {
      {{L"Pipelink.dll", L"Rulecache.dll"}, log_texts::kCannotLoadCorekit},
      {{L"Corekit.dll", L"Rulecache.dll"}, log_texts::kCannotLoadPipelink},
      {{L"Corekit.dll", L"Pipelink.dll"}, log_texts::kCannotLoadRulecache},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    // The log is not reset between rows, so each one looks for a single new line.
    const size_t before = CountLogged(c.logged);
    Stage(c.staged);
    EXPECT_FALSE(Init());
    EXPECT_EQ(CountLogged(c.logged), before + 1);
    EXPECT_FALSE(HasClientManagerPipe());
    EXPECT_EQ(SendTrayMessage(PipeTarget::ClientManager, ID_REAUTHENTICATE), SendResult::Skipped);
    EXPECT_TRUE(IsCurrentNetworkInUse());
    // A failed Init may already have loaded some libraries. They are released first, because
    // Windows does not delete a DLL that is still loaded, and the staged directory goes next.
    Shutdown();
    install_.reset();
  }
}

TEST_F(TrayIpcTest, ALibraryWithoutTheClientExportsIsNoPipelink) {
  Stage();
  // The file exists and is a real library but lacks the client functions, so Init reports it just
  // like a missing one.
  install_->Set(L"PipelinkPath", install_->Path(L"Rulecache.dll"));
  EXPECT_FALSE(Init());
  EXPECT_EQ(CountLogged(log_texts::kCannotLoadPipelink), 1u);
}

TEST_F(TrayIpcTest, InitHoldsTheLibrariesItLoadedAndTheRegistrationMutex) {
  StartAll();
  // The lookup uses the full staged path, so a library of the same name loaded from elsewhere
  // would not count.
  EXPECT_NE(::GetModuleHandleW(install_->Path(L"Rulecache.dll").c_str()), nullptr);
  EXPECT_NE(::GetModuleHandleW(install_->Path(L"Webfilter.dll").c_str()), nullptr);
  // Opening by name succeeds only while somebody holds the mutex object, and the name is built
  // from this process's id.
  unique_handle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, RegistrationMutexName(::GetCurrentProcessId()).c_str()));
  EXPECT_TRUE(mutex);
  EXPECT_EQ(TrayMainWindow(), window_->hwnd());
  EXPECT_TRUE(HasClientManagerPipe());
}

TEST_F(TrayIpcTest, TheLockEventLocksTheWorkstationFromTheWatcher) {
  StartAll();
  unique_handle lockEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kLockWorkstationEvent));
  ASSERT_TRUE(lockEvent);
  ASSERT_TRUE(::SetEvent(lockEvent.get()));
  // Waiting for the first lock keeps the two signals apart; set back to back, they could merge
  // into one.
  ASSERT_TRUE(actions_.WaitFor(1));
  ASSERT_TRUE(::SetEvent(lockEvent.get()));
  ASSERT_TRUE(actions_.WaitFor(2));
  const auto actions = actions_.Actions();
  EXPECT_EQ(actions[0].what, "lock");
  EXPECT_EQ(actions[1].what, "lock");
  EXPECT_NE(actions[0].thread, window_->threadId()) << "the watcher's own thread";
}

}  // namespace
