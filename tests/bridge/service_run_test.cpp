/*
 * Runs the service in the test process and checks its outward behaviour: window and mutex names,
 * timers, log lines, journal entries and the commands it sends to Kiv. Typically a test starts the
 * service, hands a message to one of its windows and compares the timer calls recorded since
 * ClearTimers. Deliver returns once the message was handled, so its results can be read at once;
 * work begun from another thread or by a login has to be waited for. TestKiv plays Kiv and gives
 * the reply that the test has set beforehand.
 */
#include "bridge/avcontrol/core/internal_request.h"
#include "common/install_locations.h"
#include "tests/bridge/in_process_service.h"
#include "tests/channel/loopback_client.h"
#include "tests/channel/test_kiv.h"
#include "tools/kivsim/core/update_info_reply.h"

#include <gmock/gmock.h>
#include <rapidjson/document.h>

#include <cwchar>
#include <ctime>
#include <sstream>

using namespace engb;
using namespace engb::test;

namespace {

// Differs from the fixture's 17129, where nobody listens, so commands can reach TestKiv once its
// login has named this port.
constexpr int kKivPort = 17120;

// Text for failure messages: arming timer 4 for 600000 ms and then killing timer 3 gives "arm 4
// for 600000 ms; kill 3; ".
std::string Describe(const std::vector<TimerCall>& calls) {
  std::ostringstream text;
  for (const TimerCall& c : calls) {
    text << (c.armed ? "arm " : "kill ") << c.id;
    if (c.armed) text << " for " << c.delayMs << " ms";
    text << "; ";
  }
  return text.str();
}

bool Armed(const TimerCall& call, UINT_PTR id, UINT delayMs) {
  return call.armed && call.id == id && call.delayMs == delayMs;
}
bool Killed(const TimerCall& call, UINT_PTR id) { return !call.armed && call.id == id; }

// The handle is closed again at once. Left open, it would itself keep the mutex alive and spoil a
// later check that the name is gone.
bool MutexExists(const wchar_t* name) {
  return static_cast<bool>(unique_handle(::OpenMutexW(SYNCHRONIZE, FALSE, name)));
}
bool EventExists(const wchar_t* name) {
  return static_cast<bool>(unique_handle(::OpenEventW(SYNCHRONIZE, FALSE, name)));
}

// A "get_update_info" reply of Kiv.
std::string UpdateInfo(const std::string& programVersion, const std::string& definitionsVersion,
                       std::uint64_t definitionsDate) {
  kivsim::UpdateInfoFields fields;
  fields.vpsDateCurrent = definitionsDate;
  fields.programBuildCurrent = "8754";
  fields.programVersionCurrent = programVersion;
  fields.programVersionCurrentDate = 1709251200;
  fields.streamingUpdatesStatus = true;
  fields.vpsVersionCurrent = definitionsVersion;
  return kivsim::UpdateInfoReply(fields);
}

// The key is made from the current time in seconds, so it is built anew for each request and not
// kept as a constant.
std::string FreshKey() {
  return avcontrol::MakeKey(static_cast<std::int64_t>(std::time(nullptr)), "k3m9p2x7c4v8b1n6");
}

class ServiceRunTest : public InProcessService {
 protected:
  // Kiv with its own server, logged in to the running service.
  void LogInKiv() {
    // The server has to listen before the login, because the login makes the service query Kiv. A
    // failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(kiv_.Serve(kKivPort, TestKiv::OnRelogin::Ignore));
    LoopbackClient connection;
    ASSERT_TRUE(kiv_.Login(connection, kKivPort).has_value());
  }

  // The "get_update_info" commands Kiv has received.
  size_t UpdateQueries() const {
    const auto received = kiv_.Received();
    return static_cast<size_t>(std::count_if(received.begin(), received.end(), [](const std::string& command) {
      // Matches the exact JSON text with one blank after the colon, so a change in how commands
      // are formatted would make the count drop to 0.
      return command.find("\"command\": \"get_update_info\"") != std::string::npos;
    }));
  }

  TestKiv kiv_;
};

TEST_F(ServiceRunTest, OutwardNamesWhileItRuns) {
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  HWND window = ::FindWindowW(nullptr, L"_ZELTO_API_WRAPPER_SERVICE_");
  ASSERT_NE(window, nullptr) << "other processes find the service window by its title";
  wchar_t className[64] = L"";
  ::GetClassNameW(window, className, 64);
  EXPECT_STREQ(className, L"_ZELTO_API_WRAPPER_SERVICE_");

  // The registration mutex names the process in lower-case hexadecimal.
  wchar_t registration[80];
  // Process id 4660, for example, gives _tolvane_1234_tolvane_.
  std::swprintf(registration, 80, L"_tolvane_%x_tolvane_", static_cast<unsigned>(::GetCurrentProcessId()));
  EXPECT_TRUE(MutexExists(registration)) << Utf8(registration);
  EXPECT_TRUE(MutexExists(L"Global\\_AEROLUME_AGENT_RUNNING_"));

  // Stop joins the service thread, so the checks below see a finished teardown and runResult_ can
  // be read.
  Stop();
  EXPECT_TRUE(runResult_);
  EXPECT_EQ(::FindWindowW(nullptr, L"_ZELTO_API_WRAPPER_SERVICE_"), nullptr);
  EXPECT_FALSE(MutexExists(L"Global\\_AEROLUME_AGENT_RUNNING_"));
}

TEST_F(ServiceRunTest, FirstChecksAreArmedFromTheUptime) {
  // The service reads the uptime at some moment between before and after, so the expected delays
  // form a range.
  const DWORD before = ::GetTickCount();
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  const DWORD after = ::GetTickCount();
  const auto calls = Timers(AlertsWindow());
  ASSERT_EQ(calls.size(), 2u) << Describe(calls);
  ASSERT_TRUE(calls[0].armed && calls[0].id == 4) << Describe(calls);
  ASSERT_TRUE(calls[1].armed && calls[1].id == 3) << Describe(calls);

  // The definitions an hour after boot, the scans five minutes after boot;
  // 200 and 400 ms when the machine has been up longer.
  auto fromUptime = [&](UINT delay, DWORD due, UINT late) {
    // Past the due time at the start, the short delay is required. If the due time passed during
    // the start, either form is accepted, since the service may have read the uptime on either
    // side of it.
    if (before >= due) return delay == late;
    if (delay == late) return after >= due;
    // With before = 100000, after = 101000 and due = 300000, the delay must lie between 199000 and
    // 200000 ms. The min keeps the unsigned subtraction from wrapping when after is beyond due.
    return delay >= due - std::min(after, due) && delay <= due - before;
  };
  EXPECT_TRUE(fromUptime(calls[0].delayMs, 3600000, 200)) << calls[0].delayMs << " ms, uptime " << before;
  EXPECT_TRUE(fromUptime(calls[1].delayMs, 300000, 400)) << calls[1].delayMs << " ms, uptime " << before;
  // The log shows whole seconds, rounded down: 200 ms reads as "in 0 seconds".
  EXPECT_TRUE(Logged("CheckVdbOutOfDate in " + std::to_string(calls[0].delayMs / 1000) + " seconds"));
  EXPECT_TRUE(Logged("CheckScanOverdue in " + std::to_string(calls[1].delayMs / 1000) + " seconds"));
}

TEST_F(ServiceRunTest, RuleTimersAreTheRuleIdPlus100AndAResumeReplacesThemByBothChecks) {
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  HWND alerts = AlertsWindow();
  ClearTimers();
  Deliver(alerts, WM_TIMER, 3);  // the scan check, now
  auto calls = Timers(alerts);
  // Rule 12 of the example device watches the scans.
  ASSERT_EQ(calls.size(), 2u) << Describe(calls);
  EXPECT_TRUE(Killed(calls[0], 3));
  // Rule 12 gets timer 12 + 100 = 112. The offset keeps rule timers apart from the checks' own ids
  // 3 and 4.
  ASSERT_TRUE(calls[1].armed && calls[1].id == 112) << Describe(calls);
  EXPECT_TRUE(Logged("CheckOverdueAlerts in " + std::to_string(calls[1].delayMs / 1000) +
                     " seconds (alert_rule_id=12, event_type_id=24)"));

  ClearTimers();
  service_->OnPowerEvent(7, nullptr);  // PBT_APMRESUMESUSPEND, from the framework's thread
  // The event comes in on the test's thread and the alerts window reacts on its own, so the calls
  // are polled for and not read at once.
  ASSERT_TRUE(WaitForTimers(alerts, [](const std::vector<TimerCall>& c) { return c.size() >= 3; }));
  calls = Timers(alerts);
  ASSERT_EQ(calls.size(), 3u) << Describe(calls);
  // The rule's timer goes first, then both checks are armed for ten minutes. Arming them records
  // no kill, so three calls are the full set.
  EXPECT_TRUE(Killed(calls[0], 112)) << Describe(calls);
  EXPECT_TRUE(Armed(calls[1], 4, 600000)) << Describe(calls);
  EXPECT_TRUE(Armed(calls[2], 3, 600000)) << Describe(calls);

  // A suspend only logs; an automatic resume arms both checks again.
  ClearTimers();
  service_->OnPowerEvent(4, nullptr);
  service_->OnPowerEvent(18, nullptr);
  ASSERT_TRUE(WaitForTimers(alerts, [](const std::vector<TimerCall>& c) { return c.size() >= 2; }));
  calls = Timers(alerts);
  // No rule timer is pending this time, so nothing is killed. A timer call caused by the suspend
  // would raise the count above two.
  ASSERT_EQ(calls.size(), 2u) << Describe(calls);
  EXPECT_TRUE(Armed(calls[0], 4, 600000)) << Describe(calls);
  EXPECT_TRUE(Armed(calls[1], 3, 600000)) << Describe(calls);
  // One line for each of the two resumes; the suspend adds none.
  EXPECT_EQ(CountLogged("Check alert status in 600 seconds"), 2u);
}

TEST_F(ServiceRunTest, DelayedRestartAlertArmsTimer24ForLParamSeconds) {
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  HWND window = ServiceWindow();
  ClearTimers();
  // The last argument is in seconds: 150 becomes 150 * 1000 = 150000 ms. The kill before the arm
  // means that a repeated message starts the delay afresh.
  Deliver(window, 1120, 0, 150);
  const auto calls = Timers(window);
  ASSERT_EQ(calls.size(), 2u) << Describe(calls);
  EXPECT_TRUE(Killed(calls[0], 24));
  EXPECT_TRUE(Armed(calls[1], 24, 150000)) << Describe(calls);
  EXPECT_TRUE(Logged("OnRestartShutdown..."));
}

TEST_F(ServiceRunTest, TwoShieldChangesLeaveOneTimer23ArmedByTheSecond) {
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  HWND window = ServiceWindow();
  ClearTimers();
  Deliver(window, 1119);
  Deliver(window, 1119);
  const auto calls = Timers(window);
  ASSERT_EQ(calls.size(), 4u) << Describe(calls);
  EXPECT_TRUE(Killed(calls[0], 23));
  // Five minutes, and because each change kills before it arms, they count from the latest change.
  EXPECT_TRUE(Armed(calls[1], 23, 300000));
  EXPECT_TRUE(Killed(calls[2], 23)) << "the second change replaces the first one's timer";
  EXPECT_TRUE(Armed(calls[3], 23, 300000));
  EXPECT_EQ(CountLogged("OnShieldChange..."), 2u);
}

TEST_F(ServiceRunTest, PolicyChangeRunsAPendingVersionCheckAtOnce) {
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  HWND window = ServiceWindow();
  // Nobody answers for Kiv: the start-up check failed and armed its retry.
  const auto startup = Timers(window);
  ASSERT_TRUE(std::any_of(startup.begin(), startup.end(), [](const TimerCall& c) { return Armed(c, 1047, 8000); }))
      << Describe(startup);
  ClearTimers();
  // The start has already logged checks of its own, so the test compares the difference and not
  // the total.
  const size_t checks = CountLogged("CheckVersion...");
  Deliver(window, 1030);
  const auto calls = Timers(window);
  ASSERT_EQ(calls.size(), 2u) << Describe(calls);
  EXPECT_TRUE(Killed(calls[0], 1047));
  // The delay grows from one failure to the next: 8000 ms was armed at the start, and this second
  // failure arms 20000 ms.
  EXPECT_TRUE(Armed(calls[1], 1047, 20000)) << "the check ran again and failed again";
  EXPECT_EQ(CountLogged("CheckVersion..."), checks + 1);
}

TEST_F(ServiceRunTest, PolicyChangeBit0x10ChecksTheVersionOnceWithoutARetryTimerOfItsOwn) {
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  HWND window = ServiceWindow();
  ClearTimers();
  const size_t failures = CountLogged("GetVersionInfoFromKiv failed");
  const size_t checks = CountLogged("CheckVersion...");
  Deliver(window, 1030, 0, 0x10);
  const auto calls = Timers(window);
  // The bit's check fails and arms nothing; the pending retry then runs
  // at once and arms the only timer.
  ASSERT_EQ(calls.size(), 2u) << Describe(calls);
  EXPECT_TRUE(Killed(calls[0], 1047));
  EXPECT_TRUE(Armed(calls[1], 1047, 20000));
  // Two failures but one more "CheckVersion..." line: the bit's own check asks Kiv without logging
  // that line, the retry logs it.
  EXPECT_EQ(CountLogged("GetVersionInfoFromKiv failed"), failures + 2);
  EXPECT_EQ(CountLogged("CheckVersion..."), checks + 1);

  // Kiv answers, and once the pending retry has run no retry is left: the
  // bit's check alone asks Kiv, and no timer is armed or killed.
  kiv_.ReplyWith(UpdateInfo("24.3.8754", "240315-4", 1710482400));
  // The reply has to be set before this, since the login itself triggers a query.
  LogInKiv();
  ASSERT_TRUE(WaitUntil([this] { return UpdateQueries() == 1; })) << "the login's check";
  // WM_NULL does nothing by itself. Deliver returns when the window's thread has taken it, which
  // is after the handler that was running.
  Deliver(window, WM_NULL);          // ... has ended
  Deliver(window, WM_TIMER, 1047);   // the pending retry, now; it succeeds
  // The count goes from 1 for the login's check to 2 for the retry, and to 3 for the bit's check
  // below.
  ASSERT_EQ(UpdateQueries(), 2u);
  ClearTimers();
  const size_t checksBefore = CountLogged("CheckVersion...");
  Deliver(window, 1030, 0, 0x10);
  EXPECT_TRUE(Timers(window).empty()) << Describe(Timers(window));
  EXPECT_EQ(UpdateQueries(), 3u) << "one check";
  EXPECT_EQ(CountLogged("CheckVersion..."), checksBefore) << "not the retrying check";
}

TEST_F(ServiceRunTest, UnchangedProgramVersionIsNotReported) {
  // The stored program record as the agent keeps a reported one: 24.3.8754,
  // without a date. The definitions Kiv reports are older than the stored ones.
  for (auto& record : document_.json()["subservice_versions"].GetArray()) {
    if (record["id"].GetInt() != 1) continue;
    record["major"] = 24;
    record["minor"] = 3;
    record["build"] = 8754;
    record.RemoveMember("date");
  }
  // SetUp has loaded the document as it was, so the edited one has to be loaded again, and before
  // the service starts.
  ASSERT_TRUE(db_->Load(document_.Text()));
  // Registry values outlive a test run, so both are removed to give each run the same starting
  // point.
  DeleteHklmValue32(GetProductRegistryKey(), L"VRD");
  DeleteHklmValue32(GetProductRegistryKey(), L"VCV");

  kiv_.ReplyWith(UpdateInfo("24.3.8754", "240315-4", 1710482400));
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  LogInKiv();  // every login checks the versions
  // "240315-4" is split at the hyphen into Major 240315 and Incremental 4.
  ASSERT_TRUE(WaitLogged("Major = 240315, Incremental = 4"));
  Deliver(ServiceWindow(), WM_NULL);  // the check has ended
  EXPECT_TRUE(Logged("PgmVersion = 24.3.8754"));
  // Counts reports of any subservice, so neither the equal program version nor the older
  // definitions may cause one.
  EXPECT_EQ(CountJournal(*install_, L"passgate", "\"op\":\"ReportSubserviceVersion\""), 0u);

  // The build alone rises, from 8754 to 8755. The single report expected below is then the
  // program's, while the definitions still cause none.
  kiv_.ReplyWith(UpdateInfo("24.3.8755", "240315-4", 1710482400));
  Deliver(ServiceWindow(), 1118);
  EXPECT_EQ(CountJournal(*install_, L"passgate", "\"op\":\"ReportSubserviceVersion\""), 1u);
  EXPECT_EQ(CountJournal(*install_, L"passgate", "\"subservice\":1,\"major\":24,\"minor\":3,\"build\":8755"), 1u);
}

TEST_F(ServiceRunTest, EmptyReplyFromKivAnswersAnInternalRequestWithFailure) {
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  LogInKiv();
  // Kiv accepts the command but sends nothing that can be parsed. The caller must still get a
  // well-formed answer, not a dropped connection.
  kiv_.ReplyRaw("");
  LoopbackClient caller;
  ASSERT_TRUE(caller.Send("GET /status?key=" + FreshKey() + " HTTP/1.1\r\n\r\n"));
  const auto answer = caller.ReadResponse(60000);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "{\"success\": false}");
  EXPECT_TRUE(Logged("CSecuredResponseFromKiv::ParseSecuredResponse(szReplyBuffer) failed"));
  EXPECT_TRUE(Logged("COutgoingClient::SendCommand failed"));
  EXPECT_TRUE(Logged("COutgoingClient::SendCommand no reply"));
}

TEST_F(ServiceRunTest, DefinitionsAlertTextIsCutAt79BytesBetweenCharacters) {
  // The same two values as in the test of the unchanged version are removed, so that no earlier
  // run affects this one.
  DeleteHklmValue32(GetProductRegistryKey(), L"VRD");
  DeleteHklmValue32(GetProductRegistryKey(), L"VCV");
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  LogInKiv();
  // 78 digits and an e with an acute accent (two bytes in UTF-8, one as the
  // log writes it), released in 2020: rule 13 finds the definitions overdue.
  kiv_.ReplyWith(UpdateInfo("24.3.8754", std::string(78, '1') + "\xC3\xA9" + "-2", 1600000000));
  Deliver(AlertsWindow(), WM_TIMER, 4);
  const std::string journal = ReadFile(install_->Journal(L"passgate"));
  // 78 digits and one byte for the accented e make 79, so the cut falls right behind it and "-2"
  // is lost. Counted in UTF-8, the character would take bytes 79 and 80 and the same cut would
  // split it.
  EXPECT_NE(journal.find("\"op\":\"SubmitAlert\",\"rule\":13,\"type\":2,\"text\":\"" + std::string(78, '1') + "\xE9\""),
            std::string::npos)
      << journal;
}

TEST_F(ServiceRunTest, RequestPathFromTheCommandLineUsesTheLogsConversion) {
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  // A second Engbridge process takes the path and the key as arguments and passes the request to
  // the service running in this process.
  const ChildResult run = RunChild(install_->Path(L"Engbridge.exe"), L"x st\u00e9tus " + Wide(FreshKey()), 60000);
  EXPECT_EQ(run.exitCode, 0u) << "an exchanged request, refused by the service";
  // One byte for the e with an acute accent, which the HTTP client escapes.
  EXPECT_TRUE(WaitLogged("Kiv command = st%e9tus")) << testing::PrintToString(Messages());
}

TEST_F(ServiceRunTest, WithoutTheAuthenticationInstanceTheRunEndsWithItsFullTeardown) {
  install_->Set(L"PassgateAvailable", DWORD{0});
  // RunToEnd fits here because the run ends by itself; Start would wait for a window that stays
  // absent.
  EXPECT_FALSE(RunToEnd());
  const auto messages = Messages();
  EXPECT_TRUE(InOrder(messages, {"GetAuthInstance failed", "Exiting HttpServer...", "Unloading modules...",
                                 "Exit complete."}))
      << testing::PrintToString(messages);
  // There is no instance to let go, so the teardown leaves this step out but goes through the
  // others.
  EXPECT_FALSE(Logged("Exiting auth..."));
  EXPECT_FALSE(Logged("Kiv::CHttpServer::StartListening()")) << "no server was made";
  EXPECT_EQ(ServiceWindow(), nullptr);
  EXPECT_FALSE(EventExists(L"Engbridge_Service_Event")) << "nothing marks a running instance";
  // The reporting interface comes after the authentication instance in the start order, so this
  // failure ends the run before it is asked for.
  EXPECT_EQ(CountJournal(*install_, L"rept", "\"op\":\"GetReportingInterface\""), 0u);
}

// Returning FALSE for WM_NCCREATE makes the creation of the window fail, so the creating call gets
// a null handle.
LRESULT CALLBACK RefuseEveryWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return message == WM_NCCREATE ? FALSE : ::DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(ServiceRunTest, WithoutItsWindowTheRunEndsWithItsFullTeardown) {
  // The class exists already, with a procedure that refuses every window.
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  ::UnregisterClassW(L"_ZELTO_API_WRAPPER_SERVICE_", module);
  // A class left by an earlier test in this process would make RegisterClassExW fail, hence the
  // unregistering just before. The window that the service creates by this name then gets the
  // refusing procedure.
  WNDCLASSEXW refusing{};
  refusing.cbSize = sizeof refusing;
  refusing.lpfnWndProc = RefuseEveryWindow;
  refusing.hInstance = module;
  refusing.lpszClassName = L"_ZELTO_API_WRAPPER_SERVICE_";
  ASSERT_NE(::RegisterClassExW(&refusing), 0);
  // The result is kept so that the class can be unregistered right after the run; left in place,
  // it would refuse the service window of later tests too.
  const bool result = RunToEnd();
  ::UnregisterClassW(L"_ZELTO_API_WRAPPER_SERVICE_", module);

  EXPECT_FALSE(result);
  const auto messages = Messages();
  EXPECT_TRUE(InOrder(messages, {"Failed to create app window", "Exiting HttpServer...", "Unloading modules...",
                                 "Exit complete."}))
      << testing::PrintToString(messages);
  EXPECT_FALSE(Logged("Exiting auth..."));
  // The window is made before the authentication instance, so none was requested.
  EXPECT_EQ(CountJournal(*install_, L"passgate", "\"op\":\"GetAuthInstance\""), 0u);
  EXPECT_FALSE(EventExists(L"Engbridge_Service_Event"));
}

TEST_F(ServiceRunTest, WithoutTheReportingInterfaceTheRunGoesOn) {
  // Points to a file that the staged installation does not have, and has to be set before the
  // service starts.
  install_->Set(L"ReptPath", install_->Path(L"NoSuchReporting.dll"));
  ASSERT_TRUE(Start()) << testing::PrintToString(Messages());
  EXPECT_TRUE(Logged("Failed to CreateReportingInstance"));
  EXPECT_TRUE(WaitLogged("Waiting for KIV connection...")) << "the server runs";
  ClearTimers();
  Deliver(ServiceWindow(), 1119);
  // The two calls are the kill and the arm of timer 23 that a shield change causes.
  EXPECT_EQ(Timers(ServiceWindow()).size(), 2u) << "the window still works";
  Stop();
  EXPECT_TRUE(runResult_);
  // Unlike the two runs that failed at the start, this one has an authentication instance, so
  // "Exiting auth..." appears between the server's end and the unloading.
  EXPECT_TRUE(InOrder(Messages(), {"Failed to CreateReportingInstance", "Exiting HttpServer...", "Exiting auth...",
                                   "Unloading modules...", "Exit complete."}));
}

}  // namespace
