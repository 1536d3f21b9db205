/*
 * Drives the Engbridge executable by its command line against the real service manager, and reads
 * the outcome from the registered configuration, the service state, the log and the journals. The
 * control switches give exit code 1 whether or not the action worked, so the exit code alone
 * proves little. The service name is shared by the whole machine: the fixture uninstalls it before
 * and after each test, and these tests cannot run side by side.
 */
#include "tests/bridge/bridge_fixture.h"

#include "common/win/unique_handle.h"
#include "tests/support/silent_listener.h"

#include <gmock/gmock.h>

using namespace engb;
using namespace engb::test;

namespace {

struct ServiceConfig {
  bool exists = false;
  std::wstring displayName;
  std::wstring binaryPath;
  DWORD startType = 0;
};

ServiceConfig QueryConfig() {
  ServiceConfig config;
  unique_sc_handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  // A null manager leads to a null service, so any failure to open ends in exists == false.
  unique_sc_handle service(manager ? ::OpenServiceW(manager.get(), L"Engbridge", SERVICE_QUERY_CONFIG) : nullptr);
  if (!service) return config;
  // The first call fails by design and reports the size needed, the second fills the buffer. The
  // strings in raw point into that buffer, so they are copied before it goes.
  DWORD needed = 0;
  ::QueryServiceConfigW(service.get(), nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  auto* raw = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!::QueryServiceConfigW(service.get(), raw, needed, &needed)) return config;
  config.exists = true;
  config.displayName = raw->lpDisplayName ? raw->lpDisplayName : L"";
  config.binaryPath = raw->lpBinaryPathName ? raw->lpBinaryPathName : L"";
  config.startType = raw->dwStartType;
  return config;
}

// Returns 0 when the service is missing or cannot be queried. No real state has that value, as
// SERVICE_STOPPED is 1.
DWORD QueryState() {
  unique_sc_handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  unique_sc_handle service(manager ? ::OpenServiceW(manager.get(), L"Engbridge", SERVICE_QUERY_STATUS) : nullptr);
  SERVICE_STATUS status{};
  if (!service || !::QueryServiceStatus(service.get(), &status)) return 0;
  return status.dwCurrentState;
}

class ServiceControlTest : public testing::Test {
 protected:
  void SetUp() override { RunEngbridge(L"-u"); }  // a leftover from an earlier run
  void TearDown() override { RunEngbridge(L"-u"); }

  ChildResult RunEngbridge(const std::wstring& arguments) {
    return RunChild(install_.Path(L"Engbridge.exe"), arguments, 90000);
  }

  // Staged when the fixture is constructed, hence before SetUp runs the executable from it.
  StagedInstall install_{L"service", ServiceBinaries()};
};

TEST_F(ServiceControlTest, InstallStartStopUninstallThroughTheServiceManager) {
  EXPECT_EQ(RunEngbridge(L"-i").exitCode, 1u);
  ServiceConfig config = QueryConfig();
  ASSERT_TRUE(config.exists);
  EXPECT_EQ(Utf8(config.displayName), "Quenvar Business AeroLume - Engbridge");
  // The quotes matter for a folder with blanks, where the service manager could otherwise take a
  // part of the path for the program.
  EXPECT_EQ(Utf8(config.binaryPath), "\"" + Utf8(install_.Path(L"Engbridge.exe")) + "\"");
  EXPECT_EQ(config.startType, static_cast<DWORD>(SERVICE_AUTO_START));

  EXPECT_EQ(RunEngbridge(L"-s").exitCode, 1u) << "exit code 1 even though the service started";
  ASSERT_TRUE(WaitUntil([] { return QueryState() == SERVICE_RUNNING; }));
  // The service thread pumps its window's messages: the window answers, and
  // a message posted to it reaches the authentication instance.
  bool answered = false;
  // FindWindow sees the desktop of the calling thread, so the lookup has to run on the service's
  // desktop. The return value tells whether that desktop was reached, answered what was found
  // there.
  const bool reached = OnWineServiceDesktop([&] {
    HWND window = WaitForServiceWindow();
    DWORD_PTR ignored = 0;
    // WM_NULL has no effect of its own, so an answer shows that the message loop runs; the post
    // follows only after that answer.
    answered = window != nullptr &&
               ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored) != 0 &&
               ::PostMessageW(window, bridge::kMsgAgentOperation, 0, 0);
  });
  if (reached) {
    EXPECT_TRUE(answered);
    // PostMessage returns before the message is handled, so the journal is polled.
    EXPECT_TRUE(WaitUntil([&] { return CountJournal(install_, L"passgate", "\"op\":\"Operation19\"") == 1; }));
  } else {
    ADD_FAILURE() << "cannot reach the desktop of the service";
  }

  // A console instance is refused while the service runs, and leaves it alone.
  EXPECT_EQ(RunEngbridge(L"d").exitCode, 0u);
  EXPECT_EQ(QueryState(), static_cast<DWORD>(SERVICE_RUNNING));
  // The count is still 1, so the refused console instance did not ask for an authentication
  // instance.
  EXPECT_EQ(CountJournal(install_, L"passgate", "\"op\":\"GetAuthInstance\""), 1u);

  EXPECT_EQ(RunEngbridge(L"-e").exitCode, 1u);
  // The state is read once without polling, so -e has to return after the service has stopped, not
  // just after asking for it.
  EXPECT_EQ(QueryState(), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_TRUE(InOrder(ServiceMessages(install_), kTeardownLines)) << testing::PrintToString(ServiceMessages(install_));
  EXPECT_FALSE(Logged(install_, "Error in stopping the service"));
  EXPECT_EQ(CountJournal(install_, L"passgate", "\"op\":\"Release\""), 1u);
  EXPECT_EQ(CountJournal(install_, L"rept", "\"op\":\"Release\""), 1u);

  EXPECT_EQ(RunEngbridge(L"-u").exitCode, 1u);
  EXPECT_FALSE(QueryConfig().exists);
}

TEST_F(ServiceControlTest, DisplayTextFromTheCommandLineOrTheFallback) {
  // No text gives the built-in name and an empty quoted text the fallback. The last case also
  // shows that a slash and a capital letter work, and that the fallback stored by the case before
  // is replaced.
  const struct {
    std::wstring arguments;
    std::string displayName;
  } cases[] = {
      {L"-i \"Custom Name\"", "Custom Name"},
      {L"-i \"\"", "QUENVAR AV Wrapper"},
      {L"/I", "Quenvar Business AeroLume - Engbridge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.arguments));
    EXPECT_EQ(RunEngbridge(c.arguments).exitCode, 1u);
    EXPECT_EQ(Utf8(QueryConfig().displayName), c.displayName) << "a second install updates the first";
  }
}

TEST_F(ServiceControlTest, ControlActionsOnAMissingServiceLogTheirFailure) {
  const struct {
    const wchar_t* arguments;
    const char* logged;
  } cases[] = {
      {L"-e", "Error in stopping the service"},
      {L"debug", "Error in stopping the service"},  // the second character decides
      {L"-s", "Error in starting the service"},
      {L"-u", "Error in uninstalling the service"},
  };
  // The log is deleted before each run because two cases in a row expect the same line: "debug"
  // has e as its second character and acts like -e. A line left over would satisfy the second
  // check.
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.arguments));
    ::DeleteFileW(install_.LogPath().c_str());
    EXPECT_EQ(RunEngbridge(c.arguments).exitCode, 1u);
    EXPECT_TRUE(Logged(install_, c.logged));
  }
}

TEST_F(ServiceControlTest, WithoutTheServiceManagerTheDispatcherFailsQuietly) {
  // The program is started here as a plain process, not by the service manager, so
  // StartServiceCtrlDispatcher cannot connect. None of these arguments selects another action.
  for (const wchar_t* arguments : {L"", L"-q", L"xyz"}) {
    SCOPED_TRACE(Utf8(arguments));
    ::DeleteFileW(install_.LogPath().c_str());
    EXPECT_EQ(RunEngbridge(arguments).exitCode, 0u);
    EXPECT_TRUE(Logged(install_, "Error in StartServiceCtrlDispatcher()"));
  }
  ::DeleteFileW(install_.LogPath().c_str());
  EXPECT_EQ(RunEngbridge(L"-a").exitCode, 0u) << "the instance started at logon ends quietly";
  EXPECT_TRUE(ServiceMessages(install_).empty());
}

TEST_F(ServiceControlTest, StopSentTheMomentTheServiceRunsEndsIt) {
  ASSERT_EQ(RunEngbridge(L"-i").exitCode, 1u);
  unique_sc_handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  unique_sc_handle service(manager ? ::OpenServiceW(manager.get(), L"Engbridge",
                                                    SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS)
                                   : nullptr);
  ASSERT_TRUE(service);
  // The run may still be starting when the stop comes (an upgrade script, a
  // shutdown during boot); the stop must not be lost.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(::StartServiceW(service.get(), 0, nullptr));
    // The short sleep lets the stop follow closely on SERVICE_RUNNING; a coarse poll would give
    // the run time to finish starting and miss the case.
    const ULONGLONG deadline = ::GetTickCount64() + 20000;
    while (QueryState() == SERVICE_START_PENDING && ::GetTickCount64() < deadline) ::Sleep(1);
    ASSERT_EQ(QueryState(), static_cast<DWORD>(SERVICE_RUNNING));
    SERVICE_STATUS status{};
    ASSERT_TRUE(::ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    // The next round depends on this, since StartServiceW fails while the service has not stopped.
    EXPECT_TRUE(WaitUntil([] { return QueryState() == SERVICE_STOPPED; }, 60000)) << "state " << QueryState();
  }
}

TEST_F(ServiceControlTest, StopEndsARunThatWaitsOnAKivThatNeverAnswers) {
  // The re-login request at start goes to Kiv's default port and waits there.
  SilentListener kiv(10107);
  ASSERT_TRUE(kiv.listening());
  ASSERT_EQ(RunEngbridge(L"-i").exitCode, 1u);
  EXPECT_EQ(RunEngbridge(L"-s").exitCode, 1u);
  ASSERT_TRUE(WaitUntil([] { return QueryState() == SERVICE_RUNNING; }));
  // SERVICE_RUNNING can be reported while the run is still starting, so the test also waits for
  // this line before it stops the service.
  ASSERT_TRUE(WaitUntil([&] { return Logged(install_, "Waiting for KIV connection..."); }));
  RunEngbridge(L"-e");
  EXPECT_EQ(QueryState(), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_TRUE(InOrder(ServiceMessages(install_), kTeardownLines)) << testing::PrintToString(ServiceMessages(install_));
}

}  // namespace
