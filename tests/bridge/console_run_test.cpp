/*
 * Starts the staged program as a console process, drives it by posting messages to its window, and
 * judges it by its exit code, its log and the journal of the libraries it calls. A test waits for
 * the window before posting, and closes it to end the run. The last two tests need no second
 * process: they call CService directly in this one.
 */
#include "tests/bridge/bridge_fixture.h"

#include "bridge/service.h"
#include "common/logging.h"

#include <gmock/gmock.h>

using namespace engb;
using namespace engb::test;

namespace {

class ConsoleRunTest : public testing::Test {
 protected:
  std::unique_ptr<Child> StartConsole(const std::wstring& letter = L"d") {
    return std::make_unique<Child>(install_.Path(L"Engbridge.exe"), letter);
  }

  StagedInstall install_{L"console", ServiceBinaries()};
};

// The second start uses "-d" where the first used "D". It must end by itself with code 0 while the
// first keeps its window, and the single GetAuthInstance entry must be the first instance's.
TEST_F(ConsoleRunTest, RunsUntilItsWindowIsClosedAndRefusesASecondInstance) {
  auto first = StartConsole(L"D");
  HWND window = WaitForServiceWindow();
  ASSERT_NE(window, nullptr);

  const ChildResult second = RunChild(install_.Path(L"Engbridge.exe"), L"-d", 60000);
  EXPECT_EQ(second.exitCode, 0u);
  EXPECT_TRUE(first->Running()) << "the running instance is left alone";
  EXPECT_EQ(::FindWindowW(nullptr, bridge::kServiceWindowName), window);
  EXPECT_EQ(CountJournal(install_, L"passgate", "\"op\":\"GetAuthInstance\""), 1u)
      << "the second instance stopped before asking for anything";

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(first->Wait(60000), DWORD{0});
  EXPECT_TRUE(InOrder(ServiceMessages(install_), kTeardownLines)) << testing::PrintToString(ServiceMessages(install_));
  EXPECT_EQ(::FindWindowW(nullptr, bridge::kServiceWindowName), nullptr);
}

// Makes every assignment fail, so that each attempt logs the next delay. The expected delays grow
// by a factor of 2.5: 8, 20, 50, 125.
TEST_F(ConsoleRunTest, FailedSettingsAssignmentRetriesWithGrowingDelays) {
  install_.Set(L"PassgateAssignAfbSettings", DWORD{0});
  auto console = StartConsole();
  HWND window = WaitForServiceWindow();
  ASSERT_NE(window, nullptr);

  ::PostMessageW(window, bridge::kMsgAssignSettings, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return Logged(install_, "RetryAssignAfbSettingsInterval = 8"); }));
  // Timer 26 fires after 8 seconds and tries again.
  ASSERT_TRUE(WaitUntil([&] { return Logged(install_, "RetryAssignAfbSettingsInterval = 20"); }, 30000));
  // One call came from the posted message and one from the timer's retry.
  EXPECT_EQ(CountJournal(install_, L"passgate", "\"op\":\"AssignAfbSettings\""), 2u);

  ::PostMessageW(window, bridge::kMsgAssignSettings, 0, 0);
  ::PostMessageW(window, bridge::kMsgAssignSettings, 0, 0);
  // Two more posted messages each fail in turn and move the delay on to 50 and then 125, without
  // waiting for the timer.
  EXPECT_TRUE(WaitUntil([&] { return Logged(install_, "RetryAssignAfbSettingsInterval = 125"); }));
  std::vector<std::string> intervals;
  for (const auto& m : ServiceMessages(install_)) {
    // 33 is the length of the prefix, so only the number is kept.
    if (m.rfind("RetryAssignAfbSettingsInterval = ", 0) == 0) intervals.push_back(m.substr(33));
  }
  EXPECT_EQ(intervals, (std::vector<std::string>{"8", "20", "50", "125"}));

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(console->Wait(60000), DWORD{0});
}

TEST_F(ConsoleRunTest, SucceedingAssignmentSchedulesNothing) {
  auto console = StartConsole();
  HWND window = WaitForServiceWindow();
  ASSERT_NE(window, nullptr);
  ::PostMessageW(window, bridge::kMsgAssignSettings, 0, 0);
  // Waits for the call itself, so that closing the window cannot come before the assignment was
  // tried.
  ASSERT_TRUE(WaitUntil([&] { return CountJournal(install_, L"passgate", "\"op\":\"AssignAfbSettings\"") == 1; }));
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(console->Wait(60000), DWORD{0});
  // Looked at only after the process has ended, when no later line can appear.
  for (const auto& m : ServiceMessages(install_)) EXPECT_EQ(m.find("RetryAssignAfbSettingsInterval"), std::string::npos);
}

// The exit code is 0 even when initialisation fails, so the log and the journal have to show that
// the run was skipped.
TEST_F(ConsoleRunTest, FailedInitialisationSkipsTheRun) {
  // The install record names a folder without the utility library; the
  // program itself still starts from the staged folder.
  ScopedHklmValue elsewhere(L"SOFTWARE\\Classes\\CLSID\\{3F9D2A64-1B7C-4E05-8A3D-6C2E9B17F048}\\162", L"PP",
                            L"\\engb-test\\no-such-folder\\");
  const ChildResult run = RunChild(install_.Path(L"Engbridge.exe"), L"d", 60000);
  EXPECT_EQ(run.exitCode, 0u);
  const auto messages = ServiceMessages(install_);
  EXPECT_THAT(messages, testing::Contains("Unable to load Corekit.dll")) << testing::PrintToString(messages);
  EXPECT_THAT(messages, testing::Not(testing::Contains("Exit complete."))) << "Run did not run";
  EXPECT_EQ(CountJournal(install_, L"passgate", "\"op\":\"GetAuthInstance\""), 0u);
}

TEST(ServiceStop, WithNothingRunningReturnsAtOnce) {
  // A service window left by another process would break the premise of this test, so it is ruled
  // out first.
  ASSERT_EQ(::FindWindowW(nullptr, bridge::kServiceWindowName), nullptr) << "no instance may run here";
  CService service;
  EXPECT_TRUE(service.OnStop());
}

TEST(ServicePowerEvent, ResumeAnnouncesTheNextAlertCheckEvenWithoutTheAlertsWindow) {
  TempDir dir;
  // Set before the service is constructed, so that its messages go to this test's own file.
  SetLogFilePath(dir.File(L"power.log").c_str());
  CService service;  // not running: the alerts window does not exist
  service.OnPowerEvent(PBT_APMSUSPEND, nullptr);
  service.OnPowerEvent(PBT_APMRESUMEAUTOMATIC, nullptr);
  const auto messages = TaggedMessages(Lines(ReadFile(dir.File(L"power.log"))), "TEST > ");
  // ElementsAre allows exactly these four messages in this order. 4 is PBT_APMSUSPEND and 18 is
  // PBT_APMRESUMEAUTOMATIC; only the resume is followed by an alert check.
  EXPECT_THAT(messages, testing::ElementsAre(testing::StartsWith("ClientVersion = "), "OnPowerEvent dwEventType = 4",
                                             "OnPowerEvent dwEventType = 18", "Check alert status in 600 seconds"));
}

}  // namespace
