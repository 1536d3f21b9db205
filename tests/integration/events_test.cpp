/*
 * Sends engine events through kivsim to a running service and checks the alerts, log messages,
 * journal entries and registry values that follow. A test first adjusts the policy document or
 * settings, then calls Start, sends its events and polls until the effect is recorded. Long delays
 * are not waited out: the test posts the timer message itself. Tests that loop over cases with
 * different policies call TearDown and SetUp at the end of each pass, which also leaves a staged
 * installation for the framework's own TearDown.
 */
#include "bridge/service_messages.h"
#include "common/install_locations.h"
#include "common/win/registry.h"
#include "tests/integration/bridge_run.h"

#include <shlobj.h>

#include <gmock/gmock.h>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;

namespace {

// objectName is pasted into the JSON unescaped, so callers must escape it for JSON as well as for
// C++: four backslashes in the source become two in the JSON and one in the path.
std::string Threat(int virusType, const std::string& objectName) {
  return "{\"command\": \"event\",\"data\": {\"event\": {\"threat_detected\": [{\"event_time\": 1710497412,"
         "\"flags\": 16,\"object_name\": \"" + objectName + "\",\"shield_name\": \"alc_shl_http\","
         "\"threat_description\": \"Win32:Test|Gen\",\"virus_action\": 2,\"virus_type\": " +
         std::to_string(virusType) + "}]}}}";
}

std::string ShieldChange(const std::string& feature, bool enabled) {
  return "{\"command\": \"event\",\"data\": {\"event\": {\"shield_change\": {\"values\": [{\"feature\": \"" + feature +
         "\", \"enabled\": " + (enabled ? "true" : "false") + "}]}}}}";
}

class EngineEventsTest : public BridgeRun {};

TEST_F(EngineEventsTest, MonitoredThreatsReachTheClientManagerWithTheirText) {
  document_.Rule(11)["monitored_categories"] = "5321";  // virus type 2 (category 4) is not watched
  Start();
  // In the expected text the second field is the category and the sixth the virus type: type 0
  // gives 5, type 1 gives 3, types 3 and 7 give 2. A bar inside a value becomes %7C, so that it
  // cannot be taken for a field separator.
  const struct {
    int virusType;
    std::string object;
    bool alerted;
    std::string text;
  } cases[] = {
      {0, "C:\\\\one|bar.exe", true, "Win32:Test%7CGen|5|4|C:\\one%7Cbar.exe|2|0|16|400"},
      {1, "C:\\\\two|bars|here.exe", true, "Win32:Test%7CGen|3|4|C:\\two%7Cbars%7Chere.exe|2|1|16|400"},
      {2, "C:\\\\plain.exe", false, ""},  // category 4 is not monitored
      {3, "C:\\\\plain.exe", true, "Win32:Test%7CGen|2|4|C:\\plain.exe|2|3|16|400"},
      {7, "C:\\\\plain.exe", true, "Win32:Test%7CGen|2|4|C:\\plain.exe|2|7|16|400"},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.virusType);
    const ChildResult sent = SendEvent(Threat(c.virusType, c.object));
    EXPECT_EQ(sent.exitCode, 0u) << sent.output;
    EXPECT_THAT(sent.output, HasSubstr("{\"success\": true}")) << "answered whether monitored or not";
    if (c.alerted) ++expected;
    // For the unmonitored case the count is already right and the wait ends at once. An alert
    // wrongly raised there would still upset the exact count or the last text in the cases after
    // it, so keep a monitored case behind it.
    ASSERT_TRUE(WaitUntil([&] { return Alerts().size() == expected; }, 10000)) << Alerts().size();
    if (c.alerted) {
      EXPECT_EQ(Alerts().back().type, 5);
      EXPECT_EQ(Alerts().back().text, c.text);
    }
  }
  EXPECT_TRUE(Logged("Threat not monitored"));
  // All five threats are reported here, the unmonitored one included: the category filter holds
  // back only the alert.
  EXPECT_EQ(CountJournal(L"rept", "\"op\":\"ReportThreatDetected\""), std::size(cases));
}

TEST_F(EngineEventsTest, ShieldChangesLeadToOneComparisonAfterTheLast) {
  document_.ClearAlertLog();
  document_.AddAlertLog(15, "alc_shl_disk", "2024-05-01T10:00:00Z");  // a type-10 alert was sent once
  Start();
  for (const auto& [feature, enabled] : {std::pair{"alc_shl_disk", false}, std::pair{"alc_shl_email", false},
                                         std::pair{"alc_shl_http", true}}) {
    ASSERT_EQ(SendEvent(ShieldChange(feature, enabled)).exitCode, 0u);
  }
  // All three changes must have been handled before the timer is fired, or the comparison would
  // work on incomplete states.
  ASSERT_TRUE(WaitUntil([this] { return CountLogged("OnShieldChange...") == 3; }));
  EXPECT_EQ(CountLogged("Processing delayed shield change..."), 0u) << "the delay restarts with every change";

  // Kiv's policy enables everything; alc_shl_ident was never reported.
  FireTimer(bridge::kTimerShieldChange);
  ASSERT_TRUE(WaitUntil([this] { return !Alerts().empty(); }));
  EXPECT_EQ(Alerts().back().type, 10);
  // Only features that differ from the policy are listed. alc_shl_http was reported enabled, as
  // the policy wants, and so is left out.
  EXPECT_EQ(Alerts().back().text, "alc_shl_disk,alc_shl_email");
  EXPECT_TRUE(Logged("CShieldChangeFromKiv::CompareFeatureStatusAndGenerateAlert(alc_shl_disk,alc_shl_email)"));
  const auto commands = KivCommands();
  ASSERT_FALSE(commands.empty()) << "Kiv was asked for the policy's feature states";
  EXPECT_THAT(commands.back(), HasSubstr("\"command\": \"get_policy_status\""));

  // Everything enabled again: no alert, the type-10 alert is acknowledged.
  for (const char* feature : {"alc_shl_disk", "alc_shl_email"}) ASSERT_EQ(SendEvent(ShieldChange(feature, true)).exitCode, 0u);
  FireTimer(bridge::kTimerShieldChange);
  // Waiting for the acknowledgement first gives the second comparison time to run, so the alert
  // count below is not checked too early.
  ASSERT_TRUE(WaitUntil([this] { return CountJournal(L"passgate", "\"op\":\"AcknowledgeAlert\",\"type\":10") == 1; }));
  EXPECT_TRUE(Logged("CShieldChangeFromKiv::CompareFeatureStatusAndGenerateAlert()"));
  EXPECT_EQ(Alerts().size(), 1u);
}

TEST_F(EngineEventsTest, RestartAlertWaitsForThePolicyDelay) {
  Start();  // the example policy: mode 2, 2 minutes 30 seconds
  ASSERT_EQ(SendEventFile(L"restart_shutdown_request.json").exitCode, 0u);
  ASSERT_TRUE(WaitUntil([this] { return Logged("OnRestartShutdown..."); }));
  EXPECT_EQ(CountLogged("CRestartShutdownRequest::ParseAndRaiseAlert("), 1u);
  const auto messages = ServiceMessages();
  // Searched by prefix because the leading arguments come from the event file; only the delay and
  // the safe-restart answer at the end are checked.
  const auto line = std::find_if(messages.begin(), messages.end(), [](const std::string& m) {
    return m.rfind("CRestartShutdownRequest::ParseAndRaiseAlert(", 0) == 0;
  });
  ASSERT_NE(line, messages.end()) << testing::PrintToString(messages);
  EXPECT_THAT(*line, testing::EndsWith(",150,0)")) << "delay 2 x 60 + 30, safe-restart answer 0";
  // The 150 seconds are still running, so nothing may have been sent yet. Posting the timer
  // message then stands in for the rest of the wait.
  EXPECT_TRUE(Alerts().empty());
  FireTimer(bridge::kTimerRestartAlert);
  ASSERT_TRUE(WaitUntil([this] { return !Alerts().empty(); }));
  EXPECT_EQ(Alerts().back().type, 3);
  EXPECT_TRUE(Logged("Processing delayed restart required..."));
}

TEST_F(EngineEventsTest, RestartAlertAtOnceWithoutADelay) {
  // Two ways to skip the delay, although 2 minutes 30 seconds is set in both: mode 1, or mode 2
  // with a safe-restart answer of 1. Mode 2 with answer 0 is the delayed case in the test above.
  const struct {
    int mode;
    DWORD safeRestart;
  } cases[] = {{1, 0}, {2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    document_.SetRestartPolicy(c.mode, 2, 30);
    // SetUp stages a new installation for every pass, so the answer has to be set again each time,
    // before Start.
    install_->Set(L"RestartkitAnswer", c.safeRestart);
    Start();
    ASSERT_EQ(SendEvent("{\"command\": \"event\",\"data\": {\"event\": {\"restart_shutdown_request\": "
                        "{\"event_time\": 1710497412, \"restart_shutdown_reason\": 4, \"restart_shutdown_type\": 2}}}}")
                  .exitCode,
              0u);
    ASSERT_TRUE(WaitUntil([this] { return !Alerts().empty(); }));
    EXPECT_EQ(Alerts().back().type, 3);
    // The text is the event's reason and type, 4 and 2, joined by a bar.
    EXPECT_EQ(Alerts().back().text, "4|2");
    EXPECT_FALSE(Logged("OnRestartShutdown..."));
    // Logged searches the whole log, so each case needs a new installation. The old processes must
    // also be gone before Start launches others on the same ports.
    TearDown();
    SetUp();
  }
}

TEST_F(EngineEventsTest, StatusRefreshesTheStateAndRegisteredAssignsTheSettings) {
  Start();
  // The refresh runs the legacy clean-up, which removes the old Start-menu folder.
  wchar_t programs[MAX_PATH] = L"";
  ASSERT_TRUE(::SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, TRUE));
  const std::wstring old = std::wstring(programs) + L"\\QUENVAR Software";
  // Fails if the folder already exists, and needs rights to write to the Start menu shared by all
  // users.
  ASSERT_TRUE(::CreateDirectoryW(old.c_str(), nullptr));
  ASSERT_EQ(Kivsim(L"send --command status").exitCode, 0u);
  // EXPECT rather than ASSERT, so that a failure still reaches the RemoveDirectoryW at the end and
  // the folder is not left on the machine.
  EXPECT_TRUE(WaitUntil([&] { return ::GetFileAttributesW(old.c_str()) == INVALID_FILE_ATTRIBUTES; }));

  const std::string assign = "\"op\":\"AssignAfbSettings\"";
  // Settings may already have been assigned during Start, so the test looks for exactly one more
  // than the count taken here.
  const size_t assigned = CountJournal(L"passgate", assign);
  ASSERT_EQ(Kivsim(L"send --command registered").exitCode, 0u);
  EXPECT_TRUE(WaitUntil([&] { return CountJournal(L"passgate", assign) == assigned + 1; }));
  ::RemoveDirectoryW(old.c_str());
}

TEST_F(EngineEventsTest, DefinitionsUpdateIsKeptAndClearsTheAlertWhenOneWasSent) {
  // An acknowledgement needs both an alert sent earlier and auto_acknowledge; the second and third
  // cases each take one of them away.
  const struct {
    bool alertSent;
    bool autoAcknowledge;
    bool acknowledged;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "alert sent " << c.alertSent << ", auto-acknowledge " << c.autoAcknowledge);
    // document_ is not rebuilt by SetUp, so the log entry and rule of the previous pass would
    // otherwise carry over.
    document_.ClearAlertLog();
    document_.Rule(13)["auto_acknowledge"] = c.autoAcknowledge;
    if (c.alertSent) document_.AddAlertLog(13, "240420-3", "2024-04-25T09:00:00Z");
    Start();
    // Without its version the event stores nothing and clears nothing.
    ASSERT_EQ(SendEvent("{\"command\": \"event\",\"data\": {\"event\": {\"vps_updated\": {\"release_date\": 1765400000}}}}",
                        /*asIs=*/true)
                  .exitCode,
              0u);
    ASSERT_EQ(SendEvent("{\"command\": \"event\",\"data\": {\"event\": {\"vps_updated\": {\"release_date\": 1765400000,"
                        "\"current_version\": \"251210-7\"}}}}")
                  .exitCode,
              0u);
    // Start has already waited for the check that follows the login, so a second one is needed to
    // show that this event led to a check.
    ASSERT_TRUE(WaitUntil([this] { return CountLogged("CheckVersion...") >= 2; })) << "1113 checks the version";
    const auto version = ReadHklmString32(GetProductRegistryKey(), L"VCV", 512);
    EXPECT_EQ(version, std::optional<std::wstring>(L"251210-7"));
    unique_hkey key;
    // Opened in the 32-bit registry view and read raw, because VRD is binary and not a string.
    ASSERT_EQ(OpenKey(HKEY_LOCAL_MACHINE, GetProductRegistryKey(), KEY_READ | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
    unsigned char date[8] = {};
    DWORD size = sizeof date, type = 0;
    ASSERT_EQ(::RegQueryValueExW(key.get(), L"VRD", nullptr, &type, date, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    std::uint64_t stored = 0;
    // The lowest byte comes first: 1765400000 is 0x6939DDC0 and is stored as C0 DD 39 69 followed
    // by four zero bytes. The cast comes before the shift because shifts of 32 and more do not fit
    // an int.
    for (int i = 0; i < 8; ++i) stored |= static_cast<std::uint64_t>(date[i]) << (8 * i);
    EXPECT_EQ(stored, 1765400000u);
    ::Sleep(500);
    // The absence of an entry cannot be polled for, so the pause above gives an unwanted
    // acknowledgement time to show up.
    EXPECT_EQ(CountJournal(L"passgate", "\"op\":\"AcknowledgeAlert\",\"type\":2"), c.acknowledged ? 1u : 0u);
    // Values left behind would let the next pass succeed even if its own event stored nothing.
    DeleteHklmValue32(GetProductRegistryKey(), L"VRD");
    DeleteHklmValue32(GetProductRegistryKey(), L"VCV");
    TearDown();
    SetUp();
  }
}

TEST_F(EngineEventsTest, VersionsFromTheUpdateInformationAreReportedWhenTheyChange) {
  // Stored: program 23.8.8266, definitions 240501-12. kivsim answers with
  // program 24.3.8754 and definitions 240315-4 (older than stored).
  Start();
  // Exactly one report is expected: the program version rose from 23.8.8266 to 24.3.8754, while
  // definitions 240315-4 are older than the stored 240501-12 and are not reported.
  ASSERT_TRUE(WaitUntil([this] { return CountJournal(L"passgate", "\"op\":\"ReportSubserviceVersion\"") == 1; }));
  const auto reports = Journal(L"passgate");
  // The result is dereferenced without a check against end(), which relies on the wait above
  // having seen the entry.
  const auto report = std::find_if(reports.begin(), reports.end(), [](const std::string& l) {
    return l.find("ReportSubserviceVersion") != std::string::npos;
  });
  EXPECT_THAT(*report, HasSubstr("\"subservice\":1,\"major\":24,\"minor\":3,\"build\":8754"));
  EXPECT_TRUE(WaitUntil([this] { return Logged("PgmVersion = 24.3.8754"); }));
  EXPECT_TRUE(WaitUntil([this] { return Logged("Major = 240315, Incremental = 4"); }));

  // A newer definitions release stored by vps_updated wins the merge.
  ASSERT_EQ(SendEvent("{\"command\": \"event\",\"data\": {\"event\": {\"vps_updated\": {\"release_date\": 1765400000,"
                      "\"current_version\": \"251210-7\"}}}}")
                .exitCode,
            0u);
  ASSERT_TRUE(WaitUntil([this] { return Logged("vps_updated is newer than get_update_info"); }));
  // Subservice 3 carries the definitions, with the version split at the dash: 251210-7 becomes
  // major 251210 and minor 7. It is newer than both the stored 240501-12 and kivsim's 240315-4, so
  // this time it is reported.
  ASSERT_TRUE(WaitUntil([this] { return CountJournal(L"passgate", "\"subservice\":3,\"major\":251210,\"minor\":7") == 1; }));
  DeleteHklmValue32(GetProductRegistryKey(), L"VRD");
  DeleteHklmValue32(GetProductRegistryKey(), L"VCV");
}

}  // namespace
