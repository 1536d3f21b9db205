/*
 * Exercises CPolicyDB, the record classes it fills and the policy tool against real database
 * files. SeededDevice loads device.json once and shares it among its cases, so these must only
 * read; tests that write, replace or lack content set up their own database. ExpectNoData is the
 * common yardstick for a database that is empty, absent or opened with a wrong code. The
 * concurrency cases start rulestore_child processes, release them through a named event, and then
 * check the reports the processes print.
 */
#include "common/install_locations.h"
#include "common/policy_access.h"
#include "common/outside/rulestore.h"
#include "outside/corekit/settings.h"
#include "outside/rulestore/settings.h"
#include "tests/support/policy_database.h"
#include "tests/support/win_test_support.h"

#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;
using testing::Not;

namespace {

// The access code that opens the database while no other is configured. The comparison is exact:
// AWrongCodeReadsAndWritesNothing shows that 8097 and 809760 are both refused.
constexpr char kCode[] = "80976";
constexpr std::int64_t k2024_04_26_09h = 1714122000;  // 2024-04-26T09:00:00Z
constexpr std::int64_t k2024_05_01_22h15 = 1714601700;  // 2024-05-01T22:15:00Z
// 2024-05-01T10:20:30Z, the date of the definitions in device.json: midnight is 1714521600, and 10
// * 3600 + 20 * 60 + 30 = 37230 seconds are added.
constexpr std::int64_t k2024_05_01_10h20m30 = 1714558830;

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

ChildResult Tool(const std::wstring& arguments) { return PolicyTool(arguments); }

// Adds quotes but escapes nothing. Pass file paths, since a trailing backslash would escape the
// closing quote under the usual argument rules.
std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

using Database = PolicyDatabase;

// The example document of a whole managed device, loaded once for the
// reading cases.
class SeededDevice : public testing::Test {
 protected:
  // Runs once before the first case. The result of the load is kept instead of asserted, so that
  // SetUp can stop each case with the reason.
  static void SetUpTestSuite() {
    db_ = new Database();
    loaded_ = db_->LoadFile(BinDir() + L"device.json");
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(loaded_) << loaded_.message(); }

  // A pointer, so that the database is created and destroyed with the suite and not with the whole
  // program.
  static Database* db_;
  static testing::AssertionResult loaded_;
};
Database* SeededDevice::db_ = nullptr;
// Starts as a failure, so no case can go ahead unless a load has really succeeded.
testing::AssertionResult SeededDevice::loaded_ = testing::AssertionFailure();

TEST_F(SeededDevice, PolicyInForceAndById) {
  CPolicyDB db(kCode, kPolicyDbRead, 1000);
  ASSERT_TRUE(db.IsOpen());
  CPolicy policy;
  // An id of -1 asks for the policy in force, here 7. Any other id below is looked up as it
  // stands, which is how policy 3 can be read although it is not in force.
  ASSERT_TRUE(db.GetPolicy(policy, -1));
  EXPECT_EQ(policy.GetId(), 7);
  EXPECT_STREQ(policy.GetName(), L"Workstations");
  EXPECT_EQ(policy.GetProxyMode(), 2);
  EXPECT_EQ(policy.GetProxySource(), 1);
  EXPECT_STREQ(policy.GetProxyServerName(), "proxy.contoso.test");
  EXPECT_EQ(policy.GetProxyServerPort(), 8080);
  EXPECT_EQ(policy.GetProxyAuthenticationType(), 2);
  EXPECT_TRUE(policy.IsProxyAuthenticationRequired());
  EXPECT_STREQ(policy.GetProxyServerUsername(), "svc-proxy");
  EXPECT_STREQ(policy.GetProxyServerPassword(), "Pr0xy-S3cret") << "the proxy password stays readable";
  EXPECT_STREQ(policy.GetProxyScript(), "http://wpad.contoso.test/proxy.pac");
  EXPECT_EQ(policy.GetProxyBrowser(), 2);
  EXPECT_TRUE(policy.IsClientVerificationEnabled());

  // Reads into the record that still holds policy 7, so mode 0 and the empty password also prove
  // that nothing of the earlier policy is left behind.
  ASSERT_TRUE(db.GetPolicy(policy, 3));
  EXPECT_EQ(policy.GetId(), 3);
  EXPECT_FALSE(policy.IsClientVerificationEnabled());
  EXPECT_EQ(policy.GetProxyMode(), 0);
  EXPECT_STREQ(policy.GetProxyServerPassword(), "");
  EXPECT_FALSE(db.GetPolicy(policy, 4));
  EXPECT_EQ(policy.GetId(), 3) << "a failed read leaves the record alone";
}

TEST_F(SeededDevice, ThisDeviceMasterAgentAndAccount) {
  CPolicyDB db(kCode, kPolicyDbRead, 1000);
  CDevice device;
  ASSERT_TRUE(db.GetThisDevice(device));
  EXPECT_EQ(device.GetId(), 1001);
  EXPECT_STREQ(device.GetDeviceUid(), "5b0e6a8c-2f41-4d7e-9c3a-1e2f3a4b5c6d");
  char name[80];
  ASSERT_TRUE(device.GetNameA(name, sizeof name));
  EXPECT_STREQ(name, "WS-ACCOUNTING-01");
  EXPECT_STREQ(device.GetDisplayName(), L"Accounting workstation");
  EXPECT_STREQ(device.GetGroupName(), L"Head office / Accounting");
  EXPECT_EQ(device.GetAllowRemoteConnection(), 1);

  CDevice master, other;
  // A preset id that no device has, so the 1003 expected below can only come from the read.
  other.SetId(-5);
  ASSERT_TRUE(db.GetMasterAgentForThisLAN(master, other));
  ASSERT_TRUE(master.GetNameA(name, 80));
  EXPECT_STREQ(name, "192.168.10.5");
  EXPECT_EQ(master.GetAllowRemoteConnection(), 0);
  EXPECT_EQ(other.GetId(), 1003);
  // Missing texts of a device come back as null, unlike the proxy password above, which is an
  // empty string when there is none. Code that uses these getters must check before reading the
  // text.
  EXPECT_EQ(other.GetDeviceUid(), nullptr) << "a device without uid";
  EXPECT_EQ(other.GetDisplayName(), nullptr);
  EXPECT_EQ(other.GetGroupName(), nullptr);

  CAccount account;
  ASSERT_TRUE(db.GetAccount(account));
  EXPECT_EQ(account.GetId(), 5001);
  EXPECT_STREQ(account.GetName(), L"Contoso Ltd");
}

TEST_F(SeededDevice, ServicesAndConfiguration) {
  CPolicyDB db(kCode, kPolicyDbRead, 1000);
  CDeviceService service;
  ASSERT_TRUE(db.GetDeviceService(service, kServiceAntivirus));
  EXPECT_TRUE(service.IsEnabled());
  EXPECT_STREQ(service.GetName(), L"Antivirus");
  EXPECT_FALSE(db.GetDeviceService(service, 3));

  // The columns are the service id, whether it is installed, whether it is enabled when
  // installation is required too, and whether it is enabled regardless. Service 12 tells the last
  // two apart: it is enabled but not installed, so only the call with false accepts it. Service 3
  // has no entry and fails all three.
  const struct {
    int id;
    bool installed, enabledInstalled, enabledAnyway;
  } services[] = {
      {1, true, true, true}, {2, true, true, true}, {4, true, true, true},
      {9, true, true, true}, {12, false, false, true}, {3, false, false, false},
  };
  for (const auto& s : services) {
    SCOPED_TRACE(s.id);
    EXPECT_EQ(db.IsServiceInstalled(s.id), s.installed);
    EXPECT_EQ(db.IsServiceEnabled(s.id, true), s.enabledInstalled);
    EXPECT_EQ(db.IsServiceEnabled(s.id, false), s.enabledAnyway);
  }

  std::string value = "default";
  ASSERT_TRUE(db.GetServiceConfiguration(value, "isl_web_api", kServiceRemoteSupport));
  EXPECT_EQ(value, "https://isl.contoso.test/api/v1/");
  ASSERT_TRUE(db.GetServiceConfiguration(value, "management_url", 0));
  EXPECT_EQ(value, "https://portal.contoso.test/console");
  // Reset because the reads above have overwritten it. The two failing calls must then leave the
  // default in place, since a caller passes its fallback in and goes on using it.
  value = "default";
  EXPECT_FALSE(db.GetServiceConfiguration(value, "isl_web_api", 0)) << "configured for service 9 only";
  EXPECT_FALSE(db.GetServiceConfiguration(value, nullptr, 0));
  EXPECT_EQ(value, "default");

  // Filled with a fallback that the configured name must replace; ExpectNoData checks the opposite
  // case, where the fallback stays.
  std::wstring company = L"QUENVAR Software";
  ASSERT_TRUE(db.GetGlobalConfiguration(company, kGlobalConfigCompanyName));
  EXPECT_EQ(company, L"Contoso Ltd");

  CRemoteControlSetting remote;
  ASSERT_TRUE(db.GetRemoteControlSetting(remote));
  EXPECT_STREQ(remote.GetText(), L"Contoso IT helpdesk");
  EXPECT_EQ(remote.GetTimeLimitSeconds(), 60);
  EXPECT_TRUE(db.IsSupportDisplaySettingsAvailable());
  int locale = 0;
  ASSERT_TRUE(db.GetLocaleId(&locale));
  EXPECT_EQ(locale, 2);
  // A null output pointer is answered with false although a locale is stored.
  EXPECT_FALSE(db.GetLocaleId(nullptr));
}

TEST_F(SeededDevice, SubserviceVersions) {
  CPolicyDB db(kCode, kPolicyDbRead, 1000);
  CDeviceSubserviceVersion program, definitions;
  ASSERT_TRUE(db.GetDeviceSubserviceVersion(program, kSubserviceProgram));
  EXPECT_EQ(program.GetSubserviceId(), 1);
  EXPECT_EQ(program.GetMajor(), 23);
  EXPECT_EQ(program.GetMinor(), 8);
  EXPECT_EQ(program.GetBuild(), 8266);
  ASSERT_TRUE(db.GetDeviceSubserviceVersion(definitions, kSubserviceDefinitions));
  EXPECT_EQ(definitions.GetMajor(), 240501);
  EXPECT_EQ(definitions.GetIncremental(), 12);
  EXPECT_EQ(definitions.GetRevision(), 0);
  EXPECT_EQ(definitions.GetPatch(), 0);
  SIMPLE_DATETIME date;
  ASSERT_TRUE(definitions.GetDate(date));
  EXPECT_EQ(date.year, 2024);
  EXPECT_EQ(date.month, 5);
  EXPECT_EQ(date.day, 1);
  EXPECT_EQ(date.hour, 10);
  EXPECT_EQ(date.minute, 20);
  EXPECT_EQ(date.second, 30);
  // The getter and the test read the clock at slightly different moments, hence the tolerance of 5
  // seconds.
  EXPECT_NEAR(static_cast<double>(definitions.HowLongSinceLastUpdate()),
              static_cast<double>(Now() - k2024_05_01_10h20m30), 5);
  EXPECT_FALSE(db.GetDeviceSubserviceVersion(program, 2));
}

TEST_F(SeededDevice, AlertRulesAndTheAlertLog) {
  CPolicyDB db(kCode, kPolicyDbRead, 1000);
  // The getter fills the vector with pointers to records and appends to what is there. FreeRecords
  // has to be called before the vector is reused, or the old rows would stay in front of the new
  // ones.
  std::vector<CAlertEventType*> rules;
  ASSERT_TRUE(db.GetAlertEventTypes(rules, "event_type_id", 5));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]->GetId(), 11);
  EXPECT_EQ(rules[0]->GetEventTypeId(), 5);
  EXPECT_STREQ(rules[0]->GetMonitoredCategories(), "12345");
  EXPECT_EQ(rules[0]->GetSuppressionMinutes(), 1);
  EXPECT_EQ(rules[0]->GetTimeWindowMinutes(), 60);
  ASSERT_TRUE(db.GetAlertEventTypes(rules, "id", 13)) << "appends";
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[1]->GetEventTypeId(), 2);
  EXPECT_EQ(rules[1]->GetSuppressionMinutes(), 1440);
  EXPECT_EQ(rules[1]->GetTimeWindowMinutes(), 4320);
  FreeRecords(rules);
  EXPECT_TRUE(rules.empty());
  EXPECT_FALSE(db.GetAlertEventTypes(rules, "event_type_id", 99));
  EXPECT_FALSE(db.GetAlertEventTypes(rules, "name", 5)) << "only the two columns";
  // A column name cannot be bound as an SQL parameter, so only known names may reach the
  // statement. The reads further down show that the rules are still there after this call.
  EXPECT_FALSE(db.GetAlertEventTypes(rules, "id; DROP TABLE alert_rule", 5));
  EXPECT_FALSE(db.GetAlertEventTypes(rules, nullptr, 5));
  EXPECT_TRUE(rules.empty());

  CAlertEventType rule;
  ASSERT_TRUE(db.GetAlertEventType(rule, 12));
  EXPECT_EQ(rule.GetEventTypeId(), 24);
  EXPECT_EQ(rule.GetMonitoredCategories(), nullptr);
  EXPECT_FALSE(rule.IsAutoAcknowledgeEnabled());

  EXPECT_EQ(db.GetAlertCheckTime(13), k2024_04_26_09h) << "the latest of the rule's alerts";
  EXPECT_LT(db.GetAlertCheckTime(12), 0) << "never alerted";
  // The argument is an event type, not a rule id. Type 2 belongs to rule 13, which has alerts in
  // the log, and type 24 to rule 12, which has none.
  EXPECT_TRUE(db.DidWeSendThisTypeOfAlert(2));
  EXPECT_FALSE(db.DidWeSendThisTypeOfAlert(24));
  EXPECT_TRUE(db.IsAutoAcknowledgeEnabled(2));
  EXPECT_TRUE(db.IsAutoAcknowledgeEnabled(10));
  EXPECT_FALSE(db.IsAutoAcknowledgeEnabled(5));

  std::vector<CAlertLog*> log;
  ASSERT_TRUE(db.GetAlertLogs(log, 13));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_STREQ(log[0]->GetText(), "240420-3");
  // A loaded alert can keep device -1. This differs from AddAlertLog, which turns -1 into the id
  // of this device, as the Modes test shows.
  EXPECT_EQ(log[0]->GetDeviceId(), -1);
  EXPECT_EQ(log[1]->GetDeviceId(), 1001);
  EXPECT_EQ(log[1]->GetEventTypeId(), 2);
  FreeRecords(log);
}

TEST_F(SeededDevice, ScanRestartAuthAndLoginDetails) {
  CPolicyDB db(kCode, kPolicyDbRead, 1000);
  CLastScanSummary scan;
  ASSERT_TRUE(db.GetLastScanSummary(scan));
  EXPECT_EQ(scan.GetScanTime(), k2024_05_01_22h15);
  EXPECT_EQ(scan.GetInfections(), 2);
  EXPECT_NEAR(static_cast<double>(scan.HowLongAgoLastScanRan()), static_cast<double>(Now() - k2024_05_01_22h15), 5);

  CRestartPolicySettings restart;
  ASSERT_TRUE(db.GetRestartPolicySettings(restart));
  EXPECT_EQ(restart.GetMode(), 2);
  // The delay is compared as a total, so the split into minutes and seconds is left open: 2
  // minutes 30 seconds gives 2 * 60 + 30 = 150, and so does 0 minutes 150 seconds.
  EXPECT_EQ(restart.GetDelayMinutes() * 60 + restart.GetDelaySeconds(), 150);

  CAuthLog auth;
  ASSERT_TRUE(db.GetAuthLog(auth, 8));
  EXPECT_STREQ(auth.GetText(), "agent authenticated");
  EXPECT_FALSE(db.GetAuthLog(auth, 7));

  // User and program have to match as a pair: alice with another program fails, and so does bob
  // with the program that alice may use.
  EXPECT_TRUE(db.CheckLoginDetails(L"alice", "c:\\program files\\mozilla firefox\\firefox.exe"));
  EXPECT_FALSE(db.CheckLoginDetails(L"alice", "c:\\program files\\google\\chrome\\application\\chrome.exe"));
  EXPECT_FALSE(db.CheckLoginDetails(L"bob", "c:\\program files\\mozilla firefox\\firefox.exe"));
  EXPECT_FALSE(db.CheckLoginDetails(nullptr, ""));

  std::vector<std::string> sessions;
  ASSERT_TRUE(db.GetRemoteSessions(sessions));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0], "S|Jane Doe (helpdesk)|8842|k7Qe2Lm9|apiuser|8fM2a1b9cQ==|1714557600");
}

// What CommandLineToArgvW makes of a program name and the parameters.
std::vector<std::wstring> SplitCommandLine(const std::wstring& parameters) {
  int count = 0;
  // CommandLineToArgvW parses the first token by simpler rules than the others, so a program name
  // goes in front and the loop starts at 1. The array and its strings are one block, released by a
  // single LocalFree.
  unique_hlocal args(::CommandLineToArgvW((L"BackupUI.exe " + parameters).c_str(), &count));
  std::vector<std::wstring> split;
  auto* argv = static_cast<wchar_t**>(args.get());
  // After a failed parse the array is null and the result stays empty, which the comparison in the
  // caller then reports.
  for (int i = 1; argv != nullptr && i < count; ++i) split.push_back(argv[i]);
  return split;
}

TEST_F(SeededDevice, OnlineBackup) {
  CPolicyDB db(kCode, kPolicyDbRead, 1000);
  std::vector<CDeviceBackupDetail*> devices;
  // A null name and an id of -1 each mean no filter. When both are given, both must match:
  // WS-ACCOUNTING-01 together with 1004 finds nothing below, although each of them alone finds a
  // device.
  ASSERT_TRUE(db.GetDeviceBackupDetails(devices, nullptr, -1));
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0]->GetDeviceId(), 1001);
  EXPECT_STREQ(devices[1]->GetDeviceName(), L"FILESERVER \"main\"");
  EXPECT_EQ(devices[1]->GetLastBackupTime(), 0);
  FreeRecords(devices);
  ASSERT_TRUE(db.GetDeviceBackupDetails(devices, L"WS-ACCOUNTING-01", -1));
  EXPECT_EQ(devices.size(), 1u);
  FreeRecords(devices);
  EXPECT_FALSE(db.GetDeviceBackupDetails(devices, L"WS-ACCOUNTING-01", 1004));

  // Every value reaches the backup program as exactly one argument, quotes
  // in the device name included.
  for (const int id : {1001, 1004}) {
    CDeviceBackupDetail detail;
    ASSERT_TRUE(db.GetDeviceBackupDetails(detail, id));
    std::wstring parameters;
    ASSERT_TRUE(detail.BuildUICmdLineParameters(parameters));
    // The extra switch shows that the last value is closed properly. With a wrong quote at the end
    // of the device name, -nobackup would become part of that name instead of an argument of its
    // own.
    EXPECT_THAT(SplitCommandLine(parameters + L" -nobackup"),
                testing::ElementsAre(L"-account", L"backup@contoso.test", L"-deviceid", std::to_wstring(id),
                                     L"-devicename", detail.GetDeviceName(), L"-nobackup"));
  }
  CDeviceBackupDetail missing;
  // The overload for a single record does not treat -1 as a wildcard; it needs the id of a device
  // that has backup details.
  EXPECT_FALSE(db.GetDeviceBackupDetails(missing, -1));
  EXPECT_FALSE(db.GetDeviceBackupDetails(missing, 1002));
  std::wstring parameters = L"unchanged";
  EXPECT_FALSE(missing.BuildUICmdLineParameters(parameters));
  EXPECT_EQ(parameters, L"unchanged");

  CAccountBackupDetail account;
  ASSERT_TRUE(db.GetAccountBackupDetails(account));
  EXPECT_STREQ(account.GetBackupUserName(), L"backup@contoso.test");
  // The result is a code, not a truth value: 0 is a match, 1 a mismatch and 2 means there is no
  // password to compare with. Used as a bool it would read the wrong way round.
  EXPECT_EQ(account.IsValidPassword(L"Backup-Passw0rd"), 0);
  EXPECT_EQ(account.IsValidPassword(L"backup-passw0rd"), 1);
  EXPECT_EQ(account.IsValidPassword(L""), 1);
  EXPECT_EQ(account.IsValidPassword(nullptr), 1);
  EXPECT_EQ(CAccountBackupDetail().IsValidPassword(L"Backup-Passw0rd"), 2) << "an account without a password";

  EXPECT_TRUE(db.IsOnlineBackupAllowed(L"alice"));
  EXPECT_TRUE(db.IsOnlineBackupAllowed(L"BOB")) << "user names compare without case";
  EXPECT_FALSE(db.IsOnlineBackupAllowed(L"mallory"));
  EXPECT_FALSE(db.IsOnlineBackupAllowed(nullptr));
}

TEST_F(SeededDevice, SecretsAreNeitherStoredNorPrintedInClear) {
  std::string stored;
  // The -wal file is SQLite's write-ahead log. Fresh writes can sit there until a checkpoint moves
  // them into the main file, so a search of the main file alone could miss a password in clear.
  for (const wchar_t* suffix : {L"", L"-wal"}) stored += ReadFile(db_->path() + suffix);
  ASSERT_FALSE(stored.empty());
  EXPECT_THAT(stored, HasSubstr("proxy.contoso.test")) << "the file is what was loaded";
  EXPECT_THAT(stored, Not(HasSubstr("Pr0xy-S3cret")));
  EXPECT_THAT(stored, Not(HasSubstr("Backup-Passw0rd")));

  const ChildResult dump = Tool(L"dump");
  ASSERT_EQ(dump.exitCode, 0u) << dump.output;
  // The two secrets are kept in different ways because they are used in different ways: the proxy
  // password must be readable again and is sealed, while the backup password is only ever compared
  // and is stored as a hash.
  EXPECT_THAT(dump.output, HasSubstr("\"password_sealed\": \""));
  EXPECT_THAT(dump.output, HasSubstr("\"password_hash\": {"));
  EXPECT_THAT(dump.output, Not(HasSubstr("Pr0xy-S3cret")));
  EXPECT_THAT(dump.output, Not(HasSubstr("Backup-Passw0rd")));
}

TEST(PolicyTool, DumpLoadsBackToTheSameContent) {
  Database db;
  ASSERT_TRUE(db.LoadFile(BinDir() + L"device.json"));
  const ChildResult first = Tool(L"dump");
  ASSERT_EQ(first.exitCode, 0u) << first.output;
  // The dump holds the sealed and the hashed form but no clear text, so the load has to take both
  // over as they are. Equal dumps show that the text survives, and the reads below that both forms
  // still work.
  ASSERT_TRUE(db.Load(first.output));
  const ChildResult second = Tool(L"dump");
  EXPECT_EQ(second.output, first.output);

  CPolicyDB reader(kCode, kPolicyDbRead, 1000);
  CPolicy policy;
  ASSERT_TRUE(reader.GetPolicy(policy, -1));
  EXPECT_STREQ(policy.GetProxyServerPassword(), "Pr0xy-S3cret") << "the sealed password still opens";
  CAccountBackupDetail account;
  ASSERT_TRUE(reader.GetAccountBackupDetails(account));
  EXPECT_EQ(account.IsValidPassword(L"Backup-Passw0rd"), 0) << "the hash carried over";
}

TEST(PolicyTool, RejectsBadInputAndKeepsTheContent) {
  Database db;
  ASSERT_TRUE(db.LoadFile(BinDir() + L"device.json"));
  // The first document is refused for the type of a value. The second has the right shape, and
  // fails only when its sealed bytes are opened.
  const struct {
    std::string json;
    std::string message;
  } cases[] = {
      {R"({"locale_id": "two"})", "$.locale_id: expected an integer"},
      {R"({"policies": [{"id": 1, "proxy": {"password_sealed": "00ff"}}]})",
       "the sealed proxy password does not open on this machine"},
  };
  for (const auto& c : cases) {
    const testing::AssertionResult loaded = db.Load(c.json);
    EXPECT_FALSE(loaded) << c.json;
    EXPECT_THAT(loaded.message(), HasSubstr(c.message));
  }
  // The tool exits with 1 when a command fails, here for a missing file, and with 64 when it does
  // not know the command.
  EXPECT_EQ(Tool(L"load " + Quoted(db.File(L"absent.json"))).exitCode, 1u);
  EXPECT_EQ(Tool(L"frobnicate").exitCode, 64u);

  // The first rejected document tried to replace this very value, so a locale of 2 shows that the
  // old content survived.
  CPolicyDB reader(kCode, kPolicyDbRead, 1000);
  int locale = 0;
  EXPECT_TRUE(reader.GetLocaleId(&locale) && locale == 2) << "a failed load changes nothing";
}

// Every getter of an empty database, and of one that does not exist.
void ExpectNoData(CPolicyDB& db) {
  // Outputs are preset throughout, for example id 99, "default" and locale 0, and are compared
  // after the failed call. A getter that finds nothing must return false and leave them untouched.
  CPolicy policy;
  policy.SetId(99);
  EXPECT_FALSE(db.GetPolicy(policy, -1));
  EXPECT_EQ(policy.GetId(), 99);
  EXPECT_FALSE(db.GetPolicy(policy, 7));
  CDevice device, other;
  EXPECT_FALSE(db.GetThisDevice(device));
  EXPECT_FALSE(db.GetMasterAgentForThisLAN(device, other));
  CAccount account;
  EXPECT_FALSE(db.GetAccount(account));
  CDeviceService service;
  EXPECT_FALSE(db.GetDeviceService(service, 1));
  EXPECT_FALSE(db.IsServiceInstalled(1));
  EXPECT_FALSE(db.IsServiceEnabled(1, false));
  std::string value = "default";
  EXPECT_FALSE(db.GetServiceConfiguration(value, "isl_web_api", 9));
  EXPECT_EQ(value, "default");
  std::wstring company = L"QUENVAR Software";
  EXPECT_FALSE(db.GetGlobalConfiguration(company, 1));
  EXPECT_EQ(company, L"QUENVAR Software");
  CRemoteControlSetting remote;
  EXPECT_FALSE(db.GetRemoteControlSetting(remote));
  EXPECT_FALSE(db.IsSupportDisplaySettingsAvailable());
  int locale = 0;
  EXPECT_FALSE(db.GetLocaleId(&locale));
  EXPECT_EQ(locale, 0);
  CDeviceSubserviceVersion version;
  EXPECT_FALSE(db.GetDeviceSubserviceVersion(version, 1));
  std::vector<CAlertEventType*> rules;
  EXPECT_FALSE(db.GetAlertEventTypes(rules, "event_type_id", 2));
  EXPECT_TRUE(rules.empty());
  CAlertEventType rule;
  EXPECT_FALSE(db.GetAlertEventType(rule, 12));
  EXPECT_LT(db.GetAlertCheckTime(12), 0);
  std::vector<CAlertLog*> log;
  EXPECT_FALSE(db.GetAlertLogs(log, -1));
  EXPECT_FALSE(db.DidWeSendThisTypeOfAlert(2));
  EXPECT_FALSE(db.IsAutoAcknowledgeEnabled(2));
  CLastScanSummary scan;
  EXPECT_FALSE(db.GetLastScanSummary(scan));
  CRestartPolicySettings restart;
  EXPECT_FALSE(db.GetRestartPolicySettings(restart));
  CAuthLog auth;
  EXPECT_FALSE(db.GetAuthLog(auth, 8));
  EXPECT_FALSE(db.CheckLoginDetails(L"alice", "c:\\program files\\mozilla firefox\\firefox.exe"));
  std::vector<CDeviceBackupDetail*> devices;
  EXPECT_FALSE(db.GetDeviceBackupDetails(devices, nullptr, -1));
  CDeviceBackupDetail detail;
  EXPECT_FALSE(db.GetDeviceBackupDetails(detail, 1001));
  CAccountBackupDetail backup;
  EXPECT_FALSE(db.GetAccountBackupDetails(backup));
  EXPECT_FALSE(db.IsOnlineBackupAllowed(L"alice"));
  std::vector<std::string> sessions;
  EXPECT_FALSE(db.GetRemoteSessions(sessions));
}

TEST(MissingData, AnEmptyDocumentAnswersNoDataEverywhere) {
  Database db;
  ASSERT_TRUE(db.Load("{}"));
  CPolicyDB reader(kCode, kPolicyDbRead, 1000);
  // Here the database exists and opens; only its content is missing. The next test covers a file
  // that is absent, where IsOpen is false but the getters answer alike.
  ASSERT_TRUE(reader.IsOpen());
  ExpectNoData(reader);
}

TEST(MissingData, ReadingADatabaseThatDoesNotExistCreatesNothing) {
  Database db;
  CPolicyDB reader(kCode, kPolicyDbRead, 1000);
  EXPECT_FALSE(reader.IsOpen());
  ExpectNoData(reader);
  EXPECT_FALSE(FileSize(db.path())) << "only writers create the file";

  // Opening for writing creates the database, ready for use: it answers like an empty one and
  // takes a scan summary without any document having been loaded.
  CPolicyDB writer(kCode, kPolicyDbWrite, 1000);
  EXPECT_TRUE(writer.IsOpen());
  ExpectNoData(writer);
  EXPECT_TRUE(writer.SetLastScanSummary(CLastScanSummary(1700000000, 1)));
  CLastScanSummary scan;
  EXPECT_TRUE(writer.GetLastScanSummary(scan));
}

TEST(AccessCode, AWrongCodeReadsAndWritesNothing) {
  Database db;
  ASSERT_TRUE(db.LoadFile(BinDir() + L"device.json"));
  CAlertEventType rule;
  // Filled by hand, since a wrong code cannot read rule 12 from the database. It is a complete
  // rule, so an unfilled record is not the reason why the alert is refused.
  rule.Set(12, L"Scan overdue", 24, 60, 10080);
  // The cast is needed because a plain nullptr has a type of its own, and the list must deduce one
  // element type for all its entries.
  for (const char* code : {"12345", "8097", "809760", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(code != nullptr ? code : "(null)");
    CPolicyDB wrong(code, kPolicyDbRead, 1000);
    EXPECT_FALSE(wrong.IsOpen());
    ExpectNoData(wrong);
    CPolicyDB writer(code, kPolicyDbWrite, 1000);
    EXPECT_FALSE(writer.AddAlertLog(CAlertLog(rule, "1", -1, -1)));
    EXPECT_FALSE(writer.SetLastScanSummary(CLastScanSummary(1800000000)));
  }
  CPolicyDB right(kCode, kPolicyDbRead, 1000);
  EXPECT_LT(right.GetAlertCheckTime(12), 0) << "nothing was written";
  CLastScanSummary scan;
  ASSERT_TRUE(right.GetLastScanSummary(scan));
  EXPECT_EQ(scan.GetScanTime(), k2024_05_01_22h15);
}

TEST(AccessCode, TheCodeIsASetting) {
  Database db;
  ASSERT_TRUE(db.LoadFile(BinDir() + L"device.json"));
  ScopedHklmValue code(GetProductRegistryKey(), engb::kPolicyAccessCodeSetting, L"24680");
  // The setting replaces the default code instead of adding a second one, so the usual code stops
  // working.
  EXPECT_FALSE(CPolicyDB(kCode, kPolicyDbRead, 1000).IsOpen());
  CPolicyDB db2("24680", kPolicyDbRead, 1000);
  CPolicy policy;
  EXPECT_TRUE(db2.GetPolicy(policy, -1));

  EXPECT_EQ(Tool(L"dump").exitCode, 0u) << "the tool takes the configured code";
  // A code given on the command line takes precedence over the configured one, which is why the
  // tool fails here after it succeeded without the option.
  const ChildResult wrong = Tool(L"--code 80976 dump");
  EXPECT_EQ(wrong.exitCode, 1u);
  EXPECT_THAT(wrong.output, HasSubstr("wrong access code"));
  EXPECT_EQ(Tool(L"--code 24680 dump").exitCode, 0u);
}

TEST(Modes, ReadersDoNotWriteAndWritersRecordAlertsAndScans) {
  Database db;
  ASSERT_TRUE(db.LoadFile(BinDir() + L"device.json"));
  CAlertEventType rule;
  {
    // The inner scope closes the reader before the writer opens. The rule read here stays in use
    // for the alerts written later.
    CPolicyDB reader(kCode, kPolicyDbRead, 1000);
    ASSERT_TRUE(reader.GetAlertEventType(rule, 12));
    EXPECT_FALSE(reader.AddAlertLog(CAlertLog(rule, "66", -1, -1)));
    EXPECT_FALSE(reader.SetLastScanSummary(CLastScanSummary(1800000000)));
    EXPECT_LT(reader.GetAlertCheckTime(12), 0);
    EXPECT_FALSE(CPolicyDB(kCode, 3, 1000).IsOpen()) << "modes are 1 and 2";
  }
  CPolicyDB writer(kCode, kPolicyDbWrite, 1000);
  // Taken before the write, so the time stored for -1 must lie between this value and the clock at
  // the check.
  const std::int64_t before = Now();
  ASSERT_TRUE(writer.AddAlertLog(CAlertLog(&rule, "66", -1, -1)));
  // A time and a device given explicitly are stored as they are. The later of the two alert times
  // is then what GetAlertCheckTime returns.
  ASSERT_TRUE(writer.AddAlertLog(CAlertLog(rule, "67", 1800000000, 1003)));
  EXPECT_EQ(writer.GetAlertCheckTime(12), 1800000000);
  EXPECT_TRUE(writer.DidWeSendThisTypeOfAlert(24));
  std::vector<CAlertLog*> log;
  ASSERT_TRUE(writer.GetAlertLogs(log, 12));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_STREQ(log[0]->GetText(), "66");
  EXPECT_GE(log[0]->GetTime(), before) << "-1 is now";
  EXPECT_LE(log[0]->GetTime(), Now());
  EXPECT_EQ(log[0]->GetDeviceId(), 1001) << "-1 is this device";
  EXPECT_EQ(log[0]->GetEventTypeId(), 24);
  EXPECT_EQ(log[1]->GetDeviceId(), 1003);
  FreeRecords(log);

  ASSERT_TRUE(writer.SetLastScanSummary(CLastScanSummary(1800000000, 3)));
  CLastScanSummary scan;
  ASSERT_TRUE(writer.GetLastScanSummary(scan));
  EXPECT_EQ(scan.GetScanTime(), 1800000000);
  EXPECT_EQ(scan.GetInfections(), 3);

  // The object may still be called after CloseDB, but every read and write from then on must
  // answer false.
  writer.CloseDB();
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(writer.GetLastScanSummary(scan));
  EXPECT_FALSE(writer.AddAlertLog(CAlertLog(rule, "68", -1, -1)));
}

TEST(Location, TheDatabaseLiesInTheDataFolderUnlessSetOtherwise) {
  TempDir dir;
  // Names a folder that does not exist yet inside the temporary one, with the trailing backslash
  // that the setting carries here.
  ScopedHklmValue data(GetProductRegistryKey(), corekit::kDataFolder, dir.path() + L"data\\");
  // A path or access code left in the registry would override the defaults this test is about, so
  // both are removed first.
  DeleteHklmValue32(GetProductRegistryKey(), rulestore::kDatabasePathSetting);
  DeleteHklmValue32(GetProductRegistryKey(), engb::kPolicyAccessCodeSetting);
  {
    CPolicyDB writer(kCode, kPolicyDbWrite, 1000);
    ASSERT_TRUE(writer.IsOpen()) << "the folder is made on demand";
  }
  EXPECT_TRUE(FileSize(dir.path() + L"data\\policy.db"));

  // This setting names the database file itself, not a folder, and takes precedence over the data
  // folder, which is still set.
  ScopedHklmValue path(GetProductRegistryKey(), rulestore::kDatabasePathSetting, dir.File(L"elsewhere.db"));
  EXPECT_FALSE(CPolicyDB(kCode, kPolicyDbRead, 1000).IsOpen()) << "no database there yet";
  EXPECT_TRUE(CPolicyDB(kCode, kPolicyDbWrite, 1000).IsOpen());
  EXPECT_TRUE(FileSize(dir.File(L"elsewhere.db")));
}

TEST(Concurrency, AWriterAndAReaderProcessSideBySide) {
  Database db;
  ASSERT_TRUE(db.LoadFile(BinDir() + L"device.json"));
  constexpr int kWrites = 1000;  // alert logs and scan summaries each: 2000 writes, 2000 reads
  constexpr std::int64_t kBase = 1800000000;
  // The process id keeps the event names of test runs on the same machine apart.
  const std::wstring start = L"rulestore-test-start-" + std::to_wstring(::GetCurrentProcessId());
  // The event must exist before the children start: they open it by name, and a child that cannot
  // find it exits with 64 without doing any work.
  unique_handle startEvent = MakeEvent(start);
  Child writer(L"rulestore_child.exe", L"write " + std::to_wstring(kWrites) + L" " + start + L" " +
                                           std::to_wstring(kBase));
  Child reader(L"rulestore_child.exe", L"read " + std::to_wstring(2 * kWrites) + L" " + start);
  ASSERT_TRUE(writer.started() && reader.started());
  ::SetEvent(startEvent.get());
  // The limit is five minutes for each process; a child itself waits at most 60 seconds for the
  // start event.
  const auto writerCode = writer.Wait(300000);
  const auto readerCode = reader.Wait(300000);
  EXPECT_EQ(writerCode, std::optional<DWORD>(0)) << writer.output();
  EXPECT_EQ(readerCode, std::optional<DWORD>(0)) << reader.output();
  EXPECT_THAT(writer.output(), HasSubstr("failures=0"));
  EXPECT_THAT(reader.output(), HasSubstr("failures=0"));
  EXPECT_THAT(reader.output(), Not(HasSubstr("changes=0"))) << "the reader ran while the writer wrote";

  CPolicyDB check(kCode, kPolicyDbRead, 1000);
  std::vector<CAlertLog*> log;
  ASSERT_TRUE(check.GetAlertLogs(log, 12));
  ASSERT_EQ(log.size(), static_cast<size_t>(kWrites)) << "no write was lost";
  // The child numbers its alerts from 1, so entry 0 must have the text "1" and the time
  // 1800000001, and entry 999 the text "1000" and the time 1800001000. This checks the order as
  // well as the count.
  for (int i = 0; i < kWrites; ++i) {
    ASSERT_STREQ(log[i]->GetText(), std::to_string(i + 1).c_str());
    ASSERT_EQ(log[i]->GetTime(), kBase + i + 1);
  }
  FreeRecords(log);
  CLastScanSummary scan;
  ASSERT_TRUE(check.GetLastScanSummary(scan));
  // Each scan summary replaces the one before, so the last write remains: time 1800001000 with
  // 1000 infections.
  EXPECT_EQ(scan.GetScanTime(), kBase + kWrites);
  EXPECT_EQ(scan.GetInfections(), kWrites);
}

TEST(Concurrency, ReadersNeverSeeALoadHalfDone) {
  Database db;
  ASSERT_TRUE(db.LoadFile(BinDir() + L"device.json"));
  const std::wstring id = std::to_wstring(::GetCurrentProcessId());
  unique_handle startEvent = MakeEvent(L"rulestore-test-poll-start-" + id);
  unique_handle stopEvent = MakeEvent(L"rulestore-test-poll-stop-" + id);
  // The poller gets the start event first and the stop event second. It opens the stop event only
  // after the start, so both must stay open here until it has finished.
  Child poller(L"rulestore_child.exe",
               L"poll rulestore-test-poll-start-" + id + L" rulestore-test-poll-stop-" + id);
  ASSERT_TRUE(poller.started());
  ::SetEvent(startEvent.get());
  // Every load replaces the whole content while the poller reads. The poller counts a failure
  // whenever the policy in force is missing or is not 7, so a reader must see either the old
  // content or the new, with nothing in between.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(db.LoadFile(BinDir() + L"device.json"));
  ::SetEvent(stopEvent.get());
  EXPECT_EQ(poller.Wait(60000), std::optional<DWORD>(0)) << poller.output();
  EXPECT_THAT(poller.output(), HasSubstr("failures=0"));
}

TEST(Records, SubserviceVersionSetOverloadsAndAge) {
  CDeviceSubserviceVersion version;
  // The steps build on one another, so their order matters: revision 4 survives the Set with two
  // numbers and is cleared by the later one with three.
  version.Set(1, 23, 8, 8266);
  version.SetFurtherFields(4, 5);
  version.Set(3, 240501, 12);
  EXPECT_EQ(version.GetSubserviceId(), 3);
  EXPECT_EQ(version.GetMajor(), 240501);
  EXPECT_EQ(version.GetIncremental(), 12);
  EXPECT_EQ(version.GetBuild(), 8266) << "two numbers leave the build";
  EXPECT_EQ(version.GetRevision(), 4);
  version.Set(1, 1, 2, 3);
  EXPECT_EQ(version.GetRevision(), 0) << "three numbers start a new program version";
  EXPECT_EQ(version.HowLongSinceLastUpdate(), 0) << "no date";
  // 2023 is not a leap year, so 29 February is no date. A refused date must not leave the record
  // with a partial one.
  EXPECT_FALSE(version.Set(3, SIMPLE_DATETIME{2023, 2, 29, 0, 0, 0}));
  EXPECT_FALSE(version.HasDate());
  ASSERT_TRUE(version.Set(3, SIMPLE_DATETIME{2024, 5, 1, 10, 20, 30}));
  EXPECT_NEAR(static_cast<double>(version.HowLongSinceLastUpdate()), static_cast<double>(Now() - k2024_05_01_10h20m30),
              5);
}

TEST(Records, HostNamesThatTheAnsiCodePageCannotHoldAreNotConverted) {
  CDevice device;
  char name[80] = "x";
  EXPECT_FALSE(device.GetNameA(name, sizeof name)) << "no name";
  device.SetName(L"WS-ACCOUNTING-01");
  // The name has 16 characters and needs 17 bytes with its terminator, so 10 is too small and 17
  // is the smallest size that works.
  EXPECT_FALSE(device.GetNameA(name, 10)) << "too long for the buffer";
  EXPECT_TRUE(device.GetNameA(name, 17));
  EXPECT_STREQ(name, "WS-ACCOUNTING-01");
  // Two Chinese characters, U+4E2D and U+6587. The hyphen ends the second hex escape, which would
  // otherwise go on taking hex digits.
  device.SetName(L"\x4E2D\x6587-PC");
  if (::GetACP() == 936 || ::GetACP() == 65001) GTEST_SKIP() << "the ANSI code page holds these characters";
  EXPECT_FALSE(device.GetNameA(name, sizeof name)) << "no best-fit guesses";
}

}  // namespace
