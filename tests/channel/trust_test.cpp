/*
 * Checks two things the channel asks about a peer: whether a process is trusted, and which process
 * owns the other end of a loopback connection. The fixture sets both antivirus folder values for
 * the whole suite and gives each test its own log, where the reason for a rejection is looked up.
 * What can be checked depends on the machine, so elevation and Wine decide about skips and some
 * expectations.
 */
#include "bridge/channel/client_process.h"
#include "bridge/channel/trust_check.h"
#include "common/install_locations.h"
#include "common/logging.h"
#include "tests/channel/loopback_client.h"
#include "tests/support/win_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;

namespace {

// The conditions run left to right, so the token is queried only once it is open. Any failure
// counts as not elevated.
bool Elevated() {
  unique_handle token;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()) &&
         ::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated;
}

// The trust-check library reads its trusted folders once per process: the
// antivirus folder is this build's folder for the whole suite.
class TrustTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    avFolder_ = new ScopedHklmValue(GetProductRegistryKey(), L"AvFolder", BinDir());
    avFolderX86_ = new ScopedHklmValue(GetProductRegistryKey(), L"AvFolderX86", BinDir());
  }
  static void TearDownTestSuite() {
    delete avFolderX86_;
    delete avFolder_;
  }
  void SetUp() override { SetLogFilePath(dir_.File(L"trust.log").c_str()); }
  std::string Log() const { return ReadFile(dir_.File(L"trust.log")); }

  TempDir dir_;
  // Held by pointer, so the registry values exist only from the suite's set-up to its tear-down;
  // plain static objects would be built before main.
  static ScopedHklmValue* avFolder_;
  static ScopedHklmValue* avFolderX86_;
};
ScopedHklmValue* TrustTest::avFolder_ = nullptr;
ScopedHklmValue* TrustTest::avFolderX86_ = nullptr;

TEST_F(TrustTest, ElevatedProcessWithAnImageOfTheProductIsTrusted) {
  if (!Elevated()) GTEST_SKIP() << "the test process does not run elevated";
  EXPECT_TRUE(IsTrustedProcess(::GetCurrentProcessId())) << Log();
}

TEST_F(TrustTest, ImageOutsideTheProductFoldersIsRejected) {
  // A process of some other program, held suspended while it is checked.
  wchar_t system[MAX_PATH] = L"";
  ::GetSystemDirectoryW(system, MAX_PATH);
  // Quoted so that a path with blanks stays one program name, and not const because CreateProcessW
  // may write to the command line.
  std::wstring commandLine = std::wstring(L"\"") + system + L"\\cmd.exe\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               nullptr, &startup, &info));
  unique_handle process(info.hProcess), thread(info.hThread);
  // Asked while the process still exists, but checked after it has been terminated, so no
  // suspended process is left behind.
  const bool trusted = IsTrustedProcess(info.dwProcessId);
  ::TerminateProcess(process.get(), 0);
  EXPECT_FALSE(trusted);
  // Without elevation the rejection may have another reason, so the message about the file is
  // expected only in an elevated run.
  if (Elevated()) {
    EXPECT_THAT(Log(), HasSubstr("Invalid file - '"));
    EXPECT_THAT(Log(), HasSubstr("cmd.exe'"));
  }
}

TEST_F(TrustTest, ProcessThatCannotBeOpenedIsRejected) {
  EXPECT_FALSE(IsTrustedProcess(0xFFFFFFF0));
  EXPECT_THAT(Log(), HasSubstr("Unable to obtain process token"));
}

TEST_F(TrustTest, ClientOfALoopbackConnectionIsFoundInTheTcpTables) {
  WinsockSession winsock;
  unique_socket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at 0, so the system picks one at the bind, and getsockname reports it for
  // the client.
  int length = sizeof address;
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
  LoopbackClient client("127.0.0.1", std::to_string(ntohs(address.sin_port)).c_str());
  ASSERT_TRUE(client.connected());
  // This is the service's end. Its peer is the client above, in this same process, so the id to be
  // found is our own.
  unique_socket accepted(::accept(listener.get(), nullptr, nullptr));

  DWORD pid = 0;
  const bool found = GetClientProcessId(accepted.get(), &pid);
  // Only Wine gets this way out; on Windows a missing or zero id goes on to fail below.
  if ((!found || pid == 0) && RunningUnderWine()) {
    GTEST_SKIP() << "Wine reports no owning process in its TCP tables (found=" << found << ", pid=" << pid << ")";
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(pid, ::GetCurrentProcessId());
}

}  // namespace
