/*
 * Checks how LaunchProcess starts a program (path, command line, desktop, show state, console) and
 * that a session logon reported to CService leads to such a start. The started program is the test
 * executable itself or a copy of it. LaunchRecord names a file in an environment variable, the
 * child inherits the variable and writes five lines to that file, and the test polls for them. The
 * cases for ordinary accounts skip under SYSTEM, which has one case of its own.
 */
#include "bridge/avcontrol/launch_process.h"
#include "bridge/service.h"
#include "common/core/scope_exit.h"
#include "common/logging.h"
#include "common/win/module_path.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/staged_install.h"

#include <gmock/gmock.h>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;

namespace {

// The values of WTS_SESSION_LOGON and WTS_SESSION_LOGOFF, as a session change notification carries
// them.
constexpr DWORD kSessionLogon = 5;
constexpr DWORD kSessionLogoff = 6;

// While it lives, programs started from this process record how they were
// started (see bridge_main.cpp).
class LaunchRecord {
 public:
  LaunchRecord() : path_(dir_.File(L"launched.txt")) {
    ::SetEnvironmentVariableW(L"ENGB_TEST_LAUNCH_RECORD", path_.c_str());
    SetLogFilePath(dir_.File(L"launch.log").c_str());
  }
  // Without this, programs started after the record is gone would still inherit the variable.
  ~LaunchRecord() { ::SetEnvironmentVariableW(L"ENGB_TEST_LAUNCH_RECORD", nullptr); }

  // What the started program recorded (see bridge_main.cpp), once it ran:
  // path, command line, desktop, show state, console.
  std::vector<std::string> Wait(DWORD timeoutMs = 20000) const {
    // Five lines make a complete record. The result of the wait is dropped, so after a timeout the
    // caller gets whatever is there, possibly nothing, and checks the size itself.
    WaitUntil([&] { return Lines(ReadFile(path_)).size() >= 5; }, timeoutMs);
    return Lines(ReadFile(path_));
  }
  std::string Log() const { return ReadFile(dir_.File(L"launch.log")); }
  // The logged messages, without the header line.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages = TaggedMessages(Lines(Log()), "TEST > ");
    // With the header gone, tests can compare the exact list of messages.
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [](const std::string& m) { return m.rfind("ClientVersion = ", 0) == 0; }),
                   messages.end());
    return messages;
  }

 private:
  // Has to stay declared before path_, whose initializer calls dir_.File: members are initialized
  // in the order of declaration.
  TempDir dir_;
  std::wstring path_;
};

// If the name cannot be read the answer is false, and the tests for ordinary accounts run.
bool RunsAsSystem() {
  wchar_t user[260] = L"";
  DWORD chars = 260;
  return ::GetUserNameW(user, &chars) && std::wstring(user) == L"SYSTEM";
}

TEST(LaunchProcess, OtherAccountsStartAPlainChildWithTheSwitch) {
  if (RunsAsSystem()) GTEST_SKIP() << "runs as SYSTEM: the session-user path applies";
  LaunchRecord record;
  const std::wstring self = GetModulePath();
  ASSERT_TRUE(LaunchProcess(self.c_str(), static_cast<DWORD>(-1)));
  const auto lines = record.Wait();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], Utf8(self));
  EXPECT_EQ(lines[1], "\"" + Utf8(self) + "\"  -a");
  // The message is expected although the launch succeeds: for an ordinary account the check fails
  // and the plain start follows.
  EXPECT_THAT(record.Messages(), testing::ElementsAre("LaunchProcess: IsBuiltInAccount failed!"));
}

TEST(LaunchProcess, StartsHiddenOnTheDefaultDesktopWithoutAConsole) {
  if (RunsAsSystem()) GTEST_SKIP() << "runs as SYSTEM: the session-user path applies";
  // The console run of the service has a console; the started program must
  // not share it.
  const bool allocated = ::AllocConsole() != FALSE;  // fails when there is one already
  // Runs on each way out, a failed ASSERT included, and leaves a console alone that was there
  // before the test.
  const auto freeConsole = scope_exit([allocated] {
    if (allocated) ::FreeConsole();
  });
  std::vector<std::string> lines;
  {
    // The inner scope ends this record before control is made. Were it destroyed later, its
    // destructor would clear the variable that control had set.
    LaunchRecord record;
    ASSERT_TRUE(LaunchProcess(GetModulePath().c_str(), static_cast<DWORD>(-1)));
    lines = record.Wait();
  }
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "desktop=Winsta0\\Default");
  EXPECT_EQ(lines[3], "show=0") << "SW_HIDE";

  // A child started the plain way, attached to this console, as a check
  // that the record sees a console at all.
  LaunchRecord control;
  // CreateProcessW may write into the command line it is given, so the string must be modifiable.
  std::wstring commandLine = L"\"" + GetModulePath() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
  unique_handle thread(process.hThread), child(process.hProcess);
  const auto attached = control.Wait();
  ASSERT_EQ(attached.size(), 5u);
  if (attached[4] != "console=yes") {
    GTEST_SKIP() << "no console to share here (" << attached[4] << " for an attached child): "
                 << "whether the program was started detached cannot be seen";
  }
  EXPECT_EQ(lines[4], "console=no") << "detached from the service's console";
}

TEST(LaunchProcess, ProgramThatCannotStartLogsBothLinesInOrder) {
  if (RunsAsSystem()) GTEST_SKIP() << "runs as SYSTEM: the session-user path applies";
  LaunchRecord record;
  EXPECT_FALSE(LaunchProcess(L"C:\\no such folder\\nothing.exe", static_cast<DWORD>(-1)));
  // ElementsAre accepts exactly these messages, so a further log line on this path would fail the
  // test as well.
  EXPECT_THAT(record.Messages(), testing::ElementsAre("LaunchProcess: IsBuiltInAccount failed!",
                                                      "LaunchProcess: CreateProcess failed!"));
}

TEST(LaunchProcess, PathWithBlanksCannotStartAnotherProgram) {
  if (RunsAsSystem()) GTEST_SKIP() << "runs as SYSTEM: the session-user path applies";
  TempDir dir;
  // Unquoted, "<dir>\probe dir\probe.exe" would first run "<dir>\probe.exe".
  ASSERT_TRUE(::CreateDirectoryW(dir.File(L"probe dir").c_str(), nullptr));
  const std::wstring target = dir.File(L"probe dir\\probe.exe");
  // Both folders get a program that can load and record, so lines[0] tells which one was started.
  // The file name is appended directly, so each folder string has to end with a backslash.
  for (const std::wstring& folder : {dir.File(L"probe dir\\"), dir.path()}) {
    ASSERT_TRUE(::CopyFileW(GetModulePath().c_str(), (folder + L"probe.exe").c_str(), FALSE));
    for (const std::wstring& library : kLoadTimeLibraries) {
      ASSERT_TRUE(::CopyFileW((BinDir() + library).c_str(), (folder + library).c_str(), FALSE));
    }
  }

  LaunchRecord record;
  ASSERT_TRUE(LaunchProcess(target.c_str(), static_cast<DWORD>(-1)));
  const auto lines = record.Wait();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], Utf8(target));
}

TEST(LaunchProcess, AsSystemStartsInTheUserSession) {
  if (!RunsAsSystem()) {
    GTEST_SKIP() << "needs the SYSTEM account and a logged-on user (WTSQueryUserToken, CreateProcessAsUser); "
                    "Wine runs every program as the desktop user";
  }
  LaunchRecord record;
  const std::wstring self = GetModulePath();
  ASSERT_TRUE(LaunchProcess(self.c_str(), static_cast<DWORD>(-1)));
  EXPECT_EQ(record.Wait().size(), 5u);
}

TEST(SessionChange, LogonStartsTheOwnExecutableWithTheSwitch) {
  if (RunsAsSystem()) GTEST_SKIP() << "runs as SYSTEM: the session-user path applies";
  {
    LaunchRecord record;
    CService service;
    service.OnSessionChange(1, kSessionLogoff);
    // This wait lasts its full 2000 ms when the test passes, because success means that no record
    // appears.
    EXPECT_TRUE(record.Wait(2000).empty()) << "only a logon starts anything";
  }
  LaunchRecord record;
  CService service;
  service.OnSessionChange(1, kSessionLogon);
  const auto lines = record.Wait();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], Utf8(GetModulePath()));
  EXPECT_THAT(lines[1], testing::EndsWith("\"  -a"));
}

}  // namespace
