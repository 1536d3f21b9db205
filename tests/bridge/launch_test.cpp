#include "bridge/avcontrol/launch_process.h"
#include "bridge/service.h"
#include "common/logging.h"
#include "common/win/module_path.h"
#include "tests/bridge/bridge_fixture.h"

#include <gmock/gmock.h>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;

namespace {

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
  ~LaunchRecord() { ::SetEnvironmentVariableW(L"ENGB_TEST_LAUNCH_RECORD", nullptr); }

  // The recorded executable path and command line, once the program ran.
  std::vector<std::string> Wait(DWORD timeoutMs = 20000) const {
    WaitUntil([&] { return Lines(ReadFile(path_)).size() >= 2; }, timeoutMs);
    return Lines(ReadFile(path_));
  }
  std::string Log() const { return ReadFile(dir_.File(L"launch.log")); }

 private:
  TempDir dir_;
  std::wstring path_;
};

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
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Utf8(self));
  EXPECT_EQ(lines[1], "\"" + Utf8(self) + "\"  -a");
  EXPECT_THAT(record.Log(), HasSubstr("LaunchProcess: IsBuiltInAccount failed!"));
}

TEST(LaunchProcess, PathWithBlanksCannotStartAnotherProgram) {
  if (RunsAsSystem()) GTEST_SKIP() << "runs as SYSTEM: the session-user path applies";
  TempDir dir;
  // Unquoted, "<dir>\probe dir\probe.exe" would first run "<dir>\probe.exe".
  ASSERT_TRUE(::CreateDirectoryW(dir.File(L"probe dir").c_str(), nullptr));
  const std::wstring target = dir.File(L"probe dir\\probe.exe");
  for (const std::wstring& folder : {dir.File(L"probe dir\\"), dir.path()}) {
    ASSERT_TRUE(::CopyFileW(GetModulePath().c_str(), (folder + L"probe.exe").c_str(), FALSE));
    for (const wchar_t* library : {L"Corekit.dll", L"Rulestore.dll", L"Passgate.dll"}) {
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
  EXPECT_EQ(record.Wait().size(), 2u);
}

TEST(SessionChange, LogonStartsTheOwnExecutableWithTheSwitch) {
  if (RunsAsSystem()) GTEST_SKIP() << "runs as SYSTEM: the session-user path applies";
  {
    LaunchRecord record;
    CService service;
    service.OnSessionChange(1, kSessionLogoff);
    EXPECT_TRUE(record.Wait(2000).empty()) << "only a logon starts anything";
  }
  LaunchRecord record;
  CService service;
  service.OnSessionChange(1, kSessionLogon);
  const auto lines = record.Wait();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Utf8(GetModulePath()));
  EXPECT_THAT(lines[1], testing::EndsWith("\"  -a"));
}

}  // namespace
