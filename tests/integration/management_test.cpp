/*
 * Drives a running bridge service through its outer entrances (the command line, posted window
 * messages, WM_COPYDATA and timers) and checks the results at Kiv, in the logs, in the registry
 * and on disk. Settings and document changes made before Start() are in place for the start-up
 * pass; later ones need a message that makes the service look again. Logs and Kiv's list of
 * commands grow throughout a test, so most steps take a count first, act, and then compare with
 * that count. The start-up pass itself ends with one "OnPolicyChanged end" line, which is why the
 * first change a test posts is awaited as the second such line.
 */
#include "bridge/avcontrol/core/internal_request.h"
#include "bridge/service_messages.h"
#include "common/install_locations.h"
#include "common/win/registry.h"
#include "common/win/unique_handle.h"
#include "tests/integration/bridge_run.h"

#include <shlobj.h>

#include <gmock/gmock.h>

#include <ctime>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;

namespace {

// The age is subtracted from the present time, so 11 gives a key made eleven seconds ago and -5
// gives one dated five seconds in the future.
std::wstring KeyAged(std::int64_t seconds) {
  const std::string key = avcontrol::MakeKey(static_cast<std::int64_t>(std::time(nullptr)) - seconds,
                                             avcontrol::kDefaultKeyAlphabet);
  return Wide(key);
}

// The searched text is 12 characters long, quotes and space included, so start + 12 is the first
// letter of the name. In {"command": "status",... start is 1, the name begins at 13, the closing
// quote is at 19, and 19 - 1 - 12 gives the six letters. Text that spaces the JSON differently
// yields an empty name.
std::string CommandName(const std::string& plain) {
  const size_t start = plain.find("\"command\": \"");
  if (start == std::string::npos) return "";
  const size_t end = plain.find('"', start + 12);
  return plain.substr(start + 12, end - start - 12);
}

class ManagementTest : public BridgeRun {
 protected:
  // Runs a second Engbridge.exe beside the service. Its exit code tells whether the request was
  // exchanged, not whether the service accepted it: a refusal still ends with 0, and the tests
  // read the verdict from the install log.
  ChildResult RunX(const std::wstring& arguments) {
    return RunChild(install_->Path(L"Engbridge.exe"), L"x " + arguments, 60000);
  }
  // Read from disk at each call, so lines written by a RunX process that has just ended are
  // included.
  std::vector<std::string> InstallLog() const {
    return TaggedMessages(Lines(ReadFile(install_->dataDir() + L"Logs\\Install.log")), "EBG > ");
  }
  bool InInstallLog(const std::string& message) const { return CountInInstallLog(message) > 0; }
  // Compares whole messages: a longer line that merely contains the text does not count.
  size_t CountInInstallLog(const std::string& message) const {
    const auto log = InstallLog();
    return static_cast<size_t>(std::count(log.begin(), log.end(), message));
  }
  // The commands Kiv received, without the update-information requests that
  // the version and overdue checks send on their own schedule.
  std::vector<std::string> CommandNames() const {
    // Keeps the order of arrival, which the tests on command order rely on.
    std::vector<std::string> names;
    for (const auto& plain : KivCommands()) {
      if (CommandName(plain) != "get_update_info") names.push_back(CommandName(plain));
    }
    return names;
  }
  // Counts from the start of the service on, so what the start-up pass sent is included.
  size_t Count(const std::string& name) const {
    const auto names = CommandNames();
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
  }
};

TEST_F(ManagementTest, InternalRequestsFromTheCommandLine) {
  Start();
  ChildResult status = RunX(L"STATUS " + KeyAged(0));
  EXPECT_EQ(status.exitCode, 0u);
  EXPECT_TRUE(InInstallLog("CConnectToSelf::Exchange({\"success\": true})")) << testing::PrintToString(InstallLog());
  // An ASSERT, because the checks below expect this count to stay at 1.
  ASSERT_EQ(Count("status"), 1u) << "upper-case names are accepted";
  EXPECT_THAT(KivCommands(), testing::Contains("{\"command\": \"status\",\"data\": {}}"));

  // One key too old and one from the future: the key's time is bounded on both sides.
  for (const std::int64_t age : {11, -5}) {
    SCOPED_TRACE(age);
    EXPECT_EQ(RunX(L"status " + KeyAged(age)).exitCode, 0u) << "an exchanged request, refused by the service";
    EXPECT_TRUE(InInstallLog("CConnectToSelf::Exchange({\"success\": false})"));
    EXPECT_EQ(Count("status"), 1u) << "Kiv is not contacted";
  }

  // With master given twice the last one wins; the expected mirror holds the second host alone.
  EXPECT_EQ(RunX(L"set_mirror \"" + KeyAged(0) + L"&master=10.1.1.1&master=10.2.2.2\"").exitCode, 0u);
  EXPECT_THAT(KivCommands(), testing::Contains(
            "{\"command\": \"set_mirror\",\"data\": {\"module\":\"quenvar_business\",\"mirror\":{\"enabled\":true,"
            "\"allow_fallback\":true,\"values\":[{\"host\":\"10.2.2.2\",\"port\":4158}]}}}"));
  const std::string refused = "CConnectToSelf::Exchange({\"success\": false})";
  // Earlier refusals are already in the log, so the tally starts from the present number. Each
  // ++refusals below then demands exactly one new line for the request just made.
  size_t refusals = CountInInstallLog(refused);
  EXPECT_EQ(RunX(L"set_mirror " + KeyAged(0)).exitCode, 0u);
  EXPECT_EQ(CountInInstallLog(refused), ++refusals) << "set_mirror without a master";
  EXPECT_EQ(Count("set_mirror"), 1u);

  // The service may have renewed the id on its own by now, so the count is taken relative to this
  // point.
  const size_t renewals = Count("renew_hx_id");
  EXPECT_EQ(RunX(L"renew_hx_id \"" + KeyAged(0) + L"&hx_agent_id=5b0e6a8c\"").exitCode, 0u);
  EXPECT_THAT(KivCommands(), testing::Contains("{\"command\": \"renew_hx_id\",\"data\": {\"hx_agent_id\": \"5b0e6a8c\"}}"));
  EXPECT_EQ(RunX(L"renew_hx_id " + KeyAged(0)).exitCode, 0u);
  EXPECT_EQ(CountInInstallLog(refused), ++refusals) << "renew_hx_id without an agent id";
  EXPECT_EQ(Count("renew_hx_id"), renewals + 1);

  // The padding and its "&pad=" alone make 5 + 250 = 255 characters; the request name and the key
  // come on top, so the limit is passed whatever the key's length. Exit code 1 here means that
  // nothing was exchanged.
  EXPECT_EQ(RunX(L"status \"" + KeyAged(0) + L"&pad=" + std::wstring(250, L'x') + L"\"").exitCode, 1u);
  EXPECT_TRUE(InInstallLog("CConnectToSelf::Request path longer than 255 characters"));
  EXPECT_EQ(Count("status"), 1u) << "an overlong request is not sent";

  // Without a key the call falls back to the help text and fails.
  EXPECT_EQ(RunX(L"status").exitCode, 1u) << "too few arguments";
  EXPECT_TRUE(InInstallLog("Processing request for help..."));
  EXPECT_TRUE(InInstallLog("ProcessInternalRequest returned 1"));
  EXPECT_TRUE(InInstallLog("ProcessInternalRequest returned 0"));

  // Has to come last, since the requests above need a service to answer them.
  StopService();
  EXPECT_EQ(RunX(L"status " + KeyAged(0)).exitCode, 1u) << "no service";
}

TEST_F(ManagementTest, ProxyChangeReadsTheClientCheckFromThePolicyAgain) {
  if (!RunningUnderWine()) {
    GTEST_SKIP() << "the check is observed through Wine's TCP tables, which name no owning process, so that "
                    "every client is turned away; on Windows kivsim is found and trusted";
  }
  Start();  // the policy has the check off
  // Changes the stored policy alone. The running service keeps the value it read before, which the
  // accepted command below shows.
  for (auto& policy : document_.json()["policies"].GetArray()) policy["verify_clients"] = true;
  ASSERT_TRUE(db_->Load(document_.Text()));
  ASSERT_EQ(Kivsim(L"send --command status").exitCode, 0u) << "the switch is read again only after a proxy change";
  // 0x4 is the proxy-change flag; handling it makes the service read the client check again.
  Post(bridge::kMsgPolicyChanged, 0x4);
  ASSERT_TRUE(WaitUntil([this] { return CountLogged("CService::OnPolicyChanged end") == 2; }, 60000));
  EXPECT_NE(Kivsim(L"send --command status").exitCode, 0u);
  const auto messages = ServiceMessages();
  // Either wording will do: the client's process id could not be found, or it was found and the
  // process is not trusted. The second is matched by its beginning and its end because the text
  // between them varies.
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
    return m == "Unable to get client pid - rejected." ||
           (m.rfind("Untrusted client (", 0) == 0 && m.find(") - rejected.") != std::string::npos);
  })) << testing::PrintToString(messages);
}

TEST_F(ManagementTest, PolicyChangeFlagsRunInTheirOrder) {
  Start();
  // Set after Start(), so the renewal is left for the policy change below instead of being used up
  // by the start-up pass.
  install_->Set(L"RNW", DWORD{1});  // the agent asks for a renewal
  // Commands of the start-up pass come first in the list; this is the index of the first one
  // caused by the message below.
  const size_t before = CommandNames().size();
  // Four flags in one message. The expected order below is the service's own and does not follow
  // the size of the bits.
  Post(bridge::kMsgPolicyChanged, 0x20 | 0x2000000 | 0x4000000 | 0x4);
  ASSERT_TRUE(WaitUntil([this] { return CountLogged("CService::OnPolicyChanged end") == 2; }, 60000));
  std::vector<std::string> names = CommandNames();
  names.erase(names.begin(), names.begin() + static_cast<long>(before));
  // An ASSERT, because the indexes used below depend on exactly this sequence: before + 1 is
  // renew_hx_id and before + 2 is set_mirror.
  ASSERT_EQ(names, (std::vector<std::string>{"get_applied", "renew_hx_id", "set_mirror", "reset_policy_override",
                                             "set_proxy"}));
  // The full texts, filtered in the same way as CommandNames(), so that one index fits both lists.
  std::vector<std::string> commands;
  for (const auto& plain : KivCommands()) {
    if (CommandName(plain) != "get_update_info") commands.push_back(plain);
  }
  EXPECT_THAT(commands[before + 1], HasSubstr("\"hx_agent_id\": \"5b0e6a8c-2f41-4d7e-9c3a-1e2f3a4b5c6d\""));
  EXPECT_EQ(ReadHklmDword32(GetProductRegistryKey(), L"RNW"), std::optional<DWORD>(0)) << "the request is done";
  EXPECT_THAT(commands[before + 2], HasSubstr("\"host\":\"192.168.10.5\""));
  EXPECT_EQ(commands.back(),
            "{\"command\": \"set_proxy\",\"data\": {\"module\":\"quenvar_business\",\"proxy\": {\"enabled\": true,"
            "\"ip\": \"proxy.contoso.test\",\"port\": 8080,\"proxyType\": 0,\"AuthorizationType\": 1,"
            "\"user\": \"svc-proxy\",\"password\": \"UHZjmMsoFdUewtW6\"}}}");
  // The password as it went out to Kiv must not turn up in any service message.
  for (const auto& m : ServiceMessages()) EXPECT_EQ(m.find("UHZjmMsoFdUewtW6"), std::string::npos) << m;

  // The mirror is set; with the same master only get_mirror goes out.
  SetReplies("{\"get_mirror\": {\"success\": true,\"data\": {\"mirror\": {\"values\": [{\"host\":\"192.168.10.5\"}]}}}}");
  // The mirror flag alone. Kiv now reports the master that the policy names, so the service has
  // nothing to change.
  Post(bridge::kMsgPolicyChanged, 0x2000000);
  ASSERT_TRUE(WaitUntil([this] { return CountLogged("CService::OnPolicyChanged end") == 3; }, 60000));
  const auto latest = CommandNames();
  ASSERT_FALSE(latest.empty());
  // Being last shows that no set_mirror followed the question.
  EXPECT_EQ(latest.back(), "get_mirror");
  EXPECT_TRUE(Logged("GetMirror = 192.168.10.5"));
}

TEST_F(ManagementTest, CommandTextsFromOtherProcessesGoToKivAsTheyAre) {
  Start();
  // Sends synchronously, so the text behind lpData stays valid while the service handles it.
  // cbData leaves out the terminating zero: the service has to go by the length.
  auto copy = [this](WPARAM kind, const std::string& text) {
    COPYDATASTRUCT data{};
    data.dwData = 99;  // not looked at
    data.cbData = static_cast<DWORD>(text.size());
    data.lpData = const_cast<char*>(text.data());
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window_, WM_COPYDATA, kind, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 30000,
                          &result);
  };
  // 1077 in wParam marks a command text; the same kind of block under 1076 is dropped.
  copy(1077, "{\"command\": \"pulse\",\"data\": {}}");
  copy(1076, "{\"command\": \"uninstall\",\"data\": {}}");  // another wParam: ignored
  copy(1077, "");                                                // an empty block: ignored
  ASSERT_TRUE(WaitUntil([this] { return Count("pulse") == 1; }));
  EXPECT_THAT(KivCommands(), testing::Contains("{\"command\": \"pulse\",\"data\": {}}"));
  EXPECT_EQ(Count("uninstall"), 0u);
}

TEST_F(ManagementTest, BrandThreeNeverTouchesTheMirror) {
  // Set before Start(), so that it holds for the start-up pass too.
  install_->Set(L"BID", DWORD{3});
  Start();
  Post(bridge::kMsgPolicyChanged, 0x2000000);
  ASSERT_TRUE(WaitUntil([this] { return CountLogged("CService::OnPolicyChanged end") == 2; }, 60000));
  // Goes through the start-up commands as well; searching for "mirror" catches both get_mirror and
  // set_mirror.
  for (const auto& name : CommandNames()) EXPECT_EQ(name.find("mirror"), std::string::npos) << name;
}

TEST_F(ManagementTest, VersionCheckRetriesWithGrowingDelaysUntilAPolicyChange) {
  Start(/*logIn=*/false);  // nobody answers get_update_info
  ASSERT_TRUE(WaitUntil([this] { return Logged("RetryCheckVersionTimerInterval = 8"); }));
  // Each delay is two and a half times the one before, with the fraction dropped: 8, 20, 50, 125,
  // and then 125 * 2.5 = 312.5, logged as 312. The timer is fired by hand, so the test does not
  // sit through the delays.
  for (const char* next : {"20", "50", "125"}) {
    FireTimer(bridge::kTimerVersionRetry);
    ASSERT_TRUE(WaitUntil([&] { return Logged(std::string("RetryCheckVersionTimerInterval = ") + next); }, 60000));
  }
  // A policy change runs the pending check at once.
  const size_t checks = CountLogged("CheckVersion...");
  // No flag is set: the message alone is enough to run the check that is waiting.
  Post(bridge::kMsgPolicyChanged, 0);
  ASSERT_TRUE(WaitUntil([&] { return CountLogged("CheckVersion...") == checks + 1; }, 60000));
  // The check went unanswered again, so the delay grows from where it stood and does not start
  // over at 8.
  EXPECT_TRUE(WaitUntil([this] { return Logged("RetryCheckVersionTimerInterval = 312"); }, 60000));
}

TEST_F(ManagementTest, OverdueScanAlertWhenNeverAlertedAndSuppressedAfterwards) {
  document_.RemoveLastScan();
  // Below the 60 minutes that the service takes as the least sensible window, so it uses its
  // default.
  document_.Rule(12)["time_window_minutes"] = 30;  // counts as two days
  install_->Set(L"PassgateSubmitAlert", DWORD{0});  // the alert goes to the alert log instead
  Start();
  HWND alerts = nullptr;
  // The alert window is looked up by its title and may appear some time after Start(). Timer
  // messages are then posted straight to it, which spares waiting for the real timers.
  ASSERT_TRUE(WaitUntil([&] { return (alerts = ::FindWindowW(nullptr, L"_Engbridge_Alerts_")) != nullptr; }));
  ::PostMessageW(alerts, WM_TIMER, 3, 0);
  // The rule's own re-arming ends the check (the start-up may log other
  // "CheckOverdueAlerts in" lines before it).
  ASSERT_TRUE(WaitUntil(
      [this] { return Logged("CheckOverdueAlerts in 3600 seconds (alert_rule_id=12, event_type_id=24)"); }, 60000));
  EXPECT_TRUE(Logged("CheckOverdueAlerts event_type_id = 24"));
  EXPECT_EQ(CountLogged("howLongSinceInstallInSeconds = "), 1u) << "no scan summary anywhere, no install time";
  EXPECT_TRUE(Logged("Event time_window is less than 60 minutes; defaulting to 2 days."));
  EXPECT_TRUE(Logged("Event overdue, never alerted before, sending the alert"));
  // The alert text begins with the time in minutes. The last digit is cut off so that the alert
  // and this line need only fall into the same block of ten: 28576293 becomes 2857629, which
  // matches 28576290 to 28576299.
  const std::string minutes = std::to_string(static_cast<std::int64_t>(std::time(nullptr)) / 60);
  const std::string alert = "\"op\":\"SubmitAlert\",\"rule\":12,\"type\":24,\"text\":\"" + minutes.substr(0, minutes.size() - 1);
  EXPECT_TRUE(WaitUntil([&] { return CountJournal(L"passgate", alert) == 1; }));

  // The alert went to the alert log: the rule's timer now finds it suppressed.
  ::PostMessageW(alerts, WM_TIMER, 112, 0);
  // Suppression is found through the alert log, which is where PassgateSubmitAlert = 0 sent the
  // first alert.
  ASSERT_TRUE(WaitUntil([this] { return Logged("Event overdue, but suppressed"); }, 60000));
}

TEST_F(ManagementTest, CleanUpMovesLockedFilesAsideAndSwapsTheUninstallNames) {
  wchar_t programs[MAX_PATH] = L"";
  ASSERT_TRUE(::SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, TRUE));
  const std::wstring old = std::wstring(programs) + L"\\QUENVAR Software\\";
  ::SHCreateDirectoryExW(nullptr, (old + L"Tools").c_str(), nullptr);
  ASSERT_TRUE(WriteFile(old + L"Tools\\readme.txt", "x"));
  // A real library is copied because it has to be loadable: Windows refuses to delete a file that
  // is mapped as a running image but lets it be renamed.
  ASSERT_TRUE(::CopyFileW((BinDir() + L"Rept.dll").c_str(), (old + L"inuse.dll").c_str(), FALSE));
  // Holds the file in use until the reset near the end of the test.
  unique_hmodule inUse(::LoadLibraryW((old + L"inuse.dll").c_str()));
  ASSERT_TRUE(inUse);

  const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  // The product name serves as key name and as data; the caller chooses the value's name, which
  // decides whether the entry is shown or hidden. REG_SZ data is sized in bytes with its
  // terminator, hence the + 1 and the sizeof.
  auto setName = [&](const std::wstring& product, const wchar_t* value) {
    unique_hkey key;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (uninstall + product).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      key.put(), nullptr);
    ::RegSetValueExW(key.get(), value, 0, REG_SZ, reinterpret_cast<const BYTE*>(product.c_str()),
                     static_cast<DWORD>((product.size() + 1) * sizeof(wchar_t)));
  };
  // Asks whether the value exists, not what it holds. A missing key counts as a missing value.
  auto has = [&](const std::wstring& product, const wchar_t* value) {
    unique_hkey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (uninstall + product).c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS &&
           ::RegQueryValueExW(key.get(), value, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  };
  // The starting point is the reverse of what the clean-up wants for Quenvar: its entry is
  // visible, while Zelto's is already hidden.
  setName(L"Quenvar Antivirus", L"DisplayName");
  setName(L"ZELTO Antivirus", L"HiddenDisplayName");

  Start(/*logIn=*/false);  // the start-up pass cleans up
  // Neither the file nor its renamed form is left, so deleting worked although the library is
  // loaded. Where that happens, there is nothing to check about moving aside.
  const bool deletable = ::GetFileAttributesW((old + L"inuse.dll").c_str()) == INVALID_FILE_ATTRIBUTES &&
                         ::GetFileAttributesW((old + L"inuse.dll.delete").c_str()) == INVALID_FILE_ATTRIBUTES;
  if (!deletable) {
    EXPECT_NE(::GetFileAttributesW((old + L"inuse.dll.delete").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the file in use was moved aside";
    EXPECT_NE(::GetFileAttributesW(old.c_str()), INVALID_FILE_ATTRIBUTES) << "and the folder stays";
  }
  EXPECT_EQ(::GetFileAttributesW((old + L"Tools").c_str()), INVALID_FILE_ATTRIBUTES) << "sub-folders go";
  EXPECT_TRUE(has(L"Quenvar Antivirus", L"HiddenDisplayName"));
  EXPECT_FALSE(has(L"Quenvar Antivirus", L"DisplayName"));
  EXPECT_TRUE(has(L"ZELTO Antivirus", L"HiddenDisplayName")) << "left alone while the Quenvar entry exists";

  // Every 1113 cleans up again; the hidden Quenvar entry keeps Zelto hidden.
  const size_t passes = CountLogged("CheckVersion...");
  // The number of passes is taken before posting, so a quick pass cannot be missed.
  Post(bridge::kMsgStateRefresh);
  ASSERT_TRUE(WaitUntil([&] { return CountLogged("CheckVersion...") > passes; }));
  EXPECT_TRUE(has(L"ZELTO Antivirus", L"HiddenDisplayName")) << "a second pass leaves it alone too";
  EXPECT_FALSE(has(L"ZELTO Antivirus", L"DisplayName"));

  // Without the Quenvar entry the Zelto product shows again.
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (uninstall + L"Quenvar Antivirus").c_str());
  Post(bridge::kMsgStateRefresh);
  // Waits for the value itself, since the name is swapped back at some point during the pass.
  ASSERT_TRUE(WaitUntil([&] { return has(L"ZELTO Antivirus", L"DisplayName"); }));
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (uninstall + L"ZELTO Antivirus").c_str());
  // The library must be released before the deletions below, or Windows would refuse them and the
  // folder would stay behind.
  inUse.reset();
  ::DeleteFileW((old + L"inuse.dll.delete").c_str());
  ::DeleteFileW((old + L"inuse.dll").c_str());
  ::RemoveDirectoryW(old.c_str());
  // Placed at the very end because GTEST_SKIP leaves the test at once; the registry checks and the
  // tidying up have run by then.
  if (deletable) GTEST_SKIP() << "Wine deletes a loaded library's file, so nothing is left in use to move aside";
}

}  // namespace
