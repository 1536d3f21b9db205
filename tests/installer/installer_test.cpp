// The setup program end to end in a fresh prefix: a silent installation with
// the evaluation peers, checked as it runs (service, tray, files, registry,
// permissions, a login of the antivirus component's stand-in through the
// installed service), then a silent uninstallation that leaves only the data
// folder; then the default installation, a purge, and other folders.
//
// The suites run in this order and each begins from what the one before left.
#include "tests/installer/installed_product.h"
#include "tests/support/screenshot.h"
#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace engb::test {
namespace {

// Worked out: 0x120089 | 0x120116 | 0x1200a0 | 0x10000 = 0x1301bf. Changing permissions or the
// owner is not in it. The SDDL text of the Wine probe repeats this number, so the two must stay
// the same.
constexpr DWORD kUsersModify = 0x1301bf;  // FILE_GENERIC_READ | WRITE | EXECUTE | DELETE
constexpr BYTE kInheritToAll = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

// The same subfolder as kDefaultSubfolder, but without its leading backslash, since
// ProgramFilesX86() already ends with one.
std::wstring DefaultFolder() { return ProgramFilesX86() + L"QUENVAR Software\\Halvorn\\"; }
std::wstring DataFolder() { return CommonAppData() + L"QUENVAR Software\\Halvorn\\"; }

// The files of an installation, relative to its folder.
const std::vector<std::wstring> kProgramFiles = {
    L"Engbridge.exe",  L"Deskwatch.exe",   L"Desktop.ico",   L"Corekit.dll",    L"Rulestore.dll",
    L"Passgate.dll",   L"Rept.dll",        L"Gzipkit.dll",   L"Restartkit.dll", L"Engtools.dll",
    L"Pipelink.dll",   L"Rulecache.dll",   L"Webfilter.dll", L"Uninstall.exe",  L"resources\\Uitext.dll",
    L"resources\\en-US\\Uitext.dll.mui",   L"resources\\de-DE\\Uitext.dll.mui", L"images\\traynote_bkg.jpg",
};
const std::vector<std::wstring> kEvaluationFiles = {
    L"Evaluation\\kivsim.exe",     L"Evaluation\\nexcrypt.dll",   L"Evaluation\\cmsim.exe",
    L"Evaluation\\policytool.exe", L"Evaluation\\Corekit.dll",    L"Evaluation\\Rulestore.dll",
    L"Evaluation\\Pipelink.dll",   L"Evaluation\\kivsim-events\\threat_detected.json",
};

// Uses EXPECT throughout, so one run reports every leftover instead of stopping at the first. The
// data folder is not checked here because its fate depends on /PURGE.
void ExpectProductGone(const std::wstring& folder) {
  EXPECT_FALSE(ServiceState().has_value()) << "the service is still registered";
  EXPECT_EQ(FindTray(), nullptr) << "a tray still runs";
  EXPECT_FALSE(PathExists(folder)) << Utf8(folder);
  EXPECT_FALSE(PathExists(ProgramFilesX86() + L"QUENVAR Software")) << "the empty parent folder stays";
  struct Key {
    REGSAM view;
    const wchar_t* key;
  };
  // The parent keys are listed as well, so an uninstaller that empties them but leaves them behind
  // is caught.
  for (const Key& key : {Key{KEY_WOW64_32KEY, kInstallRecordKey}, Key{KEY_WOW64_32KEY, kInstallRecordClsidKey},
                         Key{KEY_WOW64_32KEY, kProductKey}, Key{KEY_WOW64_32KEY, kProductKeyParent},
                         Key{0, kUninstallKey}}) {
    EXPECT_FALSE(KeyExists(key.view, key.key)) << Utf8(key.key);
  }
  EXPECT_FALSE(ReadText(0, kRunKey, kRunValue).has_value()) << "the Run entry stays";
}

std::string ServiceLog() { return ReadFile(DataFolder() + L"Logs\\Tolvane.log"); }

// ------------------------------------------------------------------ with the peers

class InstalledWithPeers : public testing::Test {
 protected:
  // Installs once for the whole suite. If ENGB_SETUP is missing, setupExit_ stays empty, which is
  // not equal to 0, so SetUp lets no case pass.
  static void SetUpTestSuite() {
    ASSERT_FALSE(SetupProgram().empty()) << "ENGB_SETUP names no setup program";
    installStart_ = static_cast<ULONGLONG>(std::time(nullptr));
    setupExit_ = RunSetup(L"/S /EVAL");
  }
  void SetUp() override {
    ASSERT_EQ(setupExit_, 0u) << "the setup program failed";
    if (uninstalled_) GTEST_SKIP() << "uninstalled by an earlier case";
  }
  // Static because Google Test builds a new fixture object for each case, while the installation
  // and its outcome are shared by all of them.
  static inline std::optional<DWORD> setupExit_;
  static inline ULONGLONG installStart_ = 0;
  static inline bool uninstalled_ = false;
};

TEST_F(InstalledWithPeers, ServiceIsRegisteredFromTheFolderAndRuns) {
  EXPECT_EQ(ServiceBinaryPath(), Quote(DefaultFolder() + L"Engbridge.exe"));
  EXPECT_TRUE(WaitUntil([] { return ServiceState() == DWORD{SERVICE_RUNNING}; }, 30000));
  // A running state does not yet show that the service got to work; this log line does, and the
  // wait allows for it being written later.
  EXPECT_TRUE(WaitUntil([] { return ServiceLog().find("Waiting for KIV connection...") != std::string::npos; }));
}

TEST_F(InstalledWithPeers, TrayRunsFromTheFolder) {
  ASSERT_TRUE(WaitUntil([] { return FindTray() != nullptr; }));
  EXPECT_EQ(ProcessImageOfWindow(FindTray()), DefaultFolder() + L"Deskwatch.exe");
}

TEST_F(InstalledWithPeers, FilesAreInPlace) {
  for (const auto* list : {&kProgramFiles, &kEvaluationFiles}) {
    for (const std::wstring& file : *list) EXPECT_TRUE(PathExists(DefaultFolder() + file)) << Utf8(file);
  }
  EXPECT_TRUE(PathExists(DataFolder()));
}

TEST_F(InstalledWithPeers, RegistryValuesAreInTheViewsTheProgramsRead) {
  struct Text {
    REGSAM view;
    const wchar_t* key;
    const wchar_t* name;
    std::wstring expected;
  };
  const std::wstring folder = DefaultFolder();
  const std::wstring evaluation = folder + L"Evaluation\\";
  // Each row pairs a value with the registry view it is read through. A missing value reads as an
  // empty optional, which equals no expected text, so missing, mistyped and wrong values all fail
  // the same check.
  const Text texts[] = {
      {KEY_WOW64_32KEY, kInstallRecordKey, L"RK", L"SOFTWARE\\QUENVAR Software\\Halvorn"},
      {KEY_WOW64_32KEY, kInstallRecordKey, L"PP", kDefaultSubfolder},
      {KEY_WOW64_32KEY, kInstallRecordKey, L"PN", L"Quenvar Business AeroLume"},
      {KEY_WOW64_32KEY, kProductKey, L"AvFolder", evaluation},
      {KEY_WOW64_32KEY, kProductKey, L"AvFolderX86", evaluation},
      {0, kRunKey, kRunValue, Quote(folder + L"Deskwatch.exe")},
      {0, kUninstallKey, L"DisplayName", L"Quenvar Business AeroLume"},
      {0, kUninstallKey, L"DisplayVersion", L"4.19.360"},
      {0, kUninstallKey, L"Publisher", L"QUENVAR Software"},
      {0, kUninstallKey, L"UninstallString", Quote(folder + L"Uninstall.exe")},
      {0, kUninstallKey, L"QuietUninstallString", Quote(folder + L"Uninstall.exe") + L" /S"},
  };
  for (const Text& value : texts) {
    EXPECT_EQ(ReadText(value.view, value.key, value.name), value.expected) << Utf8(value.name);
  }
  EXPECT_EQ(ReadDword(KEY_WOW64_32KEY, kProductKey, L"BID"), 0u);
  EXPECT_EQ(ReadDword(KEY_WOW64_32KEY, kProductKey, L"LID"), 1u);
  const auto installTime = ReadQword(KEY_WOW64_32KEY, kProductKey, L"IT");
  ASSERT_TRUE(installTime.has_value());
  // The time is in seconds, as std::time gives it, and must lie between the moment noted before
  // setup and now.
  EXPECT_GE(*installTime, installStart_);
  EXPECT_LE(*installTime, static_cast<ULONGLONG>(std::time(nullptr)));
  const auto size = ReadDword(0, kUninstallKey, L"EstimatedSize");
  ASSERT_TRUE(size.has_value());
  EXPECT_GT(*size, 1000u) << "kilobytes of the installed files";

  // The programs read only the 32-bit view: nothing of theirs in the other.
  if (sizeof(void*) == 8) {
    EXPECT_FALSE(KeyExists(KEY_WOW64_64KEY, kInstallRecordKey));
    EXPECT_FALSE(KeyExists(KEY_WOW64_64KEY, kProductKey));
  }
}

TEST_F(InstalledWithPeers, UsersMayModifyTheDataFolder) {
  const auto access = ExplicitUsersAccess(DataFolder(), kInheritToAll);
  if (!access && RunningUnderWine()) {
    // Only when Wine drops such an access list from any folder.
    TempDir probe;
    ASSERT_TRUE(SetExplicitAccess(probe.path(), L"D:(A;OICI;0x1301bf;;;BU)"));
    // The probe gets the same entry through the same call. If it is lost there too, Wine is the
    // cause and the case is skipped; if it is kept, access is still empty and the assertion below
    // fails.
    if (!ExplicitUsersAccess(probe.path(), kInheritToAll)) {
      GTEST_SKIP() << "Wine reports success for SetNamedSecurityInfoW on a folder but keeps no access list";
    }
  }
  ASSERT_TRUE(access.has_value()) << "no ACE of BUILTIN\\Users inherited by files and folders";
  EXPECT_EQ(*access, kUsersModify);
  // What the service writes there inherits it: the log, the policy database.
  const std::wstring log = DataFolder() + L"Logs\\Tolvane.log";
  ASSERT_TRUE(PathExists(log));
  EXPECT_EQ(InheritedUsersAccess(log), kUsersModify);
}

// Loads a changed policy, restarts the service on it, starts kivsim as a background server, and
// logs in through a second kivsim process. The proof is taken from both ends: the service's log
// and kivsim's journal.
TEST_F(InstalledWithPeers, KivsimLogsInThroughTheInstalledService) {
  const std::wstring peers = DefaultFolder() + L"Evaluation\\";
  // A policy without the client check: Wine's TCP tables name no process.
  TempDir work;
  std::string document = ReadFile(BinDir() + L"device.json");
  const std::string on = "\"verify_clients\": true";
  // If the text were missing, find would give npos and replace would throw, so the case stops here
  // with a clear failure.
  ASSERT_NE(document.find(on), std::string::npos);
  document.replace(document.find(on), on.size(), "\"verify_clients\": false");
  ASSERT_TRUE(WriteFile(work.File(L"device.json"), document));
  const ChildResult load = RunChild(peers + L"policytool.exe", L"load " + Quote(work.File(L"device.json")));
  ASSERT_EQ(load.exitCode, 0u) << load.output;
  // Later cases lean on this file: the uninstallation must keep it and the next installation must
  // find it.
  EXPECT_TRUE(PathExists(DataFolder() + L"policy.db"));
  // The service reads the client check when it starts.
  ASSERT_TRUE(SetServiceRunning(false));
  // The stop above has been waited for. A start sent to a service still running would be refused,
  // and the old policy setting would stay in force.
  ASSERT_TRUE(SetServiceRunning(true));

  Child kivsim(peers + L"kivsim.exe", L"serve --journal " + Quote(work.File(L"kivsim.jsonl")));
  // The login comes only after this has succeeded, so it does not race the server's start.
  ASSERT_EQ(RunChild(peers + L"kivsim.exe", L"status --wait 20").exitCode, 0u);
  const ChildResult login = RunChild(peers + L"kivsim.exe", L"login");
  EXPECT_EQ(login.exitCode, 0u) << login.output;
  EXPECT_TRUE(WaitUntil([] { return ServiceLog().find("Auth.op = login") != std::string::npos; }));
  // After a login the service asks Kiv for its versions, encrypted.
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadFile(work.File(L"kivsim.jsonl")).find("\"command\":\"get_update_info\"") != std::string::npos; }));
  RunChild(peers + L"kivsim.exe", L"quit");
  kivsim.Wait(10000);
}

TEST_F(InstalledWithPeers, UninstallLeavesOnlyTheDataFolder) {
  // Set before the attempt, so that cases run after this one are skipped even if the
  // uninstallation fails halfway.
  uninstalled_ = true;
  ASSERT_TRUE(RunUninstaller(DefaultFolder(), L"/S"));
  ExpectProductGone(DefaultFolder());
  EXPECT_TRUE(PathExists(DataFolder() + L"Logs\\Tolvane.log"));
  EXPECT_TRUE(PathExists(DataFolder() + L"policy.db"));
}

// ------------------------------------------------------------------ defaults and options

TEST(Installer, WithoutOptionsNoPeersAndPurgeRemovesTheDataFolder) {
  // Starts from the data folder that the suite before left behind; the check for the old policy
  // database below depends on it.
  ASSERT_EQ(RunSetup(L"/S"), 0u);
  EXPECT_TRUE(WaitUntil([] { return ServiceState() == DWORD{SERVICE_RUNNING}; }, 30000));
  EXPECT_TRUE(PathExists(DefaultFolder() + L"Deskwatch.exe"));
  EXPECT_FALSE(PathExists(DefaultFolder() + L"Evaluation"));
  EXPECT_FALSE(ReadText(KEY_WOW64_32KEY, kProductKey, L"AvFolder").has_value());
  // The data folder from before is used again: the policy database is there.
  EXPECT_TRUE(PathExists(DataFolder() + L"policy.db"));

  ASSERT_TRUE(RunUninstaller(DefaultFolder(), L"/S /PURGE"));
  ExpectProductGone(DefaultFolder());
  EXPECT_FALSE(PathExists(DataFolder()));
  EXPECT_FALSE(PathExists(CommonAppData() + L"QUENVAR Software"));
}

TEST(Installer, InstallingAgainOverARunningInstallation) {
  ASSERT_EQ(RunSetup(L"/S"), 0u);
  ASSERT_TRUE(WaitUntil([] { return ServiceState() == DWORD{SERVICE_RUNNING}; }, 30000));
  ASSERT_TRUE(WaitUntil([] { return FindTray() != nullptr; }));
  // Kept to prove below that this very window is gone; finding a tray afterwards only shows that
  // one runs.
  const HWND firstTray = FindTray();
  const auto installTime = ReadQword(KEY_WOW64_32KEY, kProductKey, L"IT");
  // Without this, a value missing both times would compare equal at the end.
  ASSERT_TRUE(installTime.has_value());

  // The service and the tray hold the files; the setup program ends both,
  // replaces the files, and starts both again.
  ::Sleep(1500);
  // The install time counts whole seconds, and the pause above is longer than one, so a time
  // written anew would differ: first 100, then at least 101.
  ASSERT_EQ(RunSetup(L"/S /EVAL"), 0u);
  EXPECT_FALSE(::IsWindow(firstTray));
  EXPECT_TRUE(WaitUntil([] { return ServiceState() == DWORD{SERVICE_RUNNING}; }, 30000));
  EXPECT_TRUE(WaitUntil([] { return FindTray() != nullptr; }));
  EXPECT_TRUE(PathExists(DefaultFolder() + L"Evaluation\\kivsim.exe"));
  EXPECT_EQ(ReadQword(KEY_WOW64_32KEY, kProductKey, L"IT"), installTime) << "the first installation's time";

  ASSERT_TRUE(RunUninstaller(DefaultFolder(), L"/S /PURGE"));
  ExpectProductGone(DefaultFolder());
}

TEST(Installer, AnotherFolderBelowProgramFilesIsRecorded) {
  const std::wstring folder = ProgramFilesX86() + L"Contoso Agents\\Endpoint\\";
  ASSERT_EQ(RunSetup(L"/S /D=" + folder), 0u);  // a backslash at the end, as a user may type it
  // The record holds the path below Program Files with a backslash at both ends; the one typed at
  // the end is not doubled.
  EXPECT_EQ(ReadText(KEY_WOW64_32KEY, kInstallRecordKey, L"PP"), L"\\Contoso Agents\\Endpoint\\");
  EXPECT_EQ(ServiceBinaryPath(), Quote(folder + L"Engbridge.exe"));
  // The service finds its libraries through the record and runs.
  EXPECT_TRUE(WaitUntil([] { return ServiceState() == DWORD{SERVICE_RUNNING}; }, 30000));
  const std::wstring data = CommonAppData() + L"Contoso Agents\\Endpoint\\";
  EXPECT_TRUE(WaitUntil([&] {
    return ReadFile(data + L"Logs\\Tolvane.log").find("Waiting for KIV connection...") != std::string::npos;
  }));
  ASSERT_TRUE(WaitUntil([] { return FindTray() != nullptr; }));
  EXPECT_EQ(ProcessImageOfWindow(FindTray()), folder + L"Deskwatch.exe");

  ASSERT_TRUE(RunUninstaller(folder, L"/S /PURGE"));
  ExpectProductGone(folder);
  EXPECT_FALSE(PathExists(ProgramFilesX86() + L"Contoso Agents"));
  EXPECT_FALSE(PathExists(data));
}

TEST(Installer, FoldersTheProgramsCannotFindAreRefused) {
  // Three kinds of folder are refused: one outside Program Files, the x86 Program Files folder
  // itself, here without its final backslash, and one in the other Program Files folder.
  const std::wstring refused[] = {L"C:\\Endpoint", ProgramFilesX86().substr(0, ProgramFilesX86().size() - 1),
                                  L"C:\\Program Files\\QUENVAR Software\\Halvorn"};
  for (const std::wstring& folder : refused) {
    EXPECT_EQ(RunSetup(L"/S /D=" + folder), 2u) << Utf8(folder);
    EXPECT_FALSE(ServiceState().has_value()) << Utf8(folder);
    EXPECT_FALSE(KeyExists(KEY_WOW64_32KEY, kInstallRecordKey)) << Utf8(folder);
  }
  EXPECT_FALSE(PathExists(L"C:\\Endpoint"));
}

// ------------------------------------------------------------------ as a user sees it

struct ChildSearch {
  const wchar_t* className;
  HWND found;
};

// Returning TRUE goes on to the next window and FALSE ends the search. EnumChildWindows also
// visits children of children, so the control may lie at any depth.
BOOL CALLBACK MatchChild(HWND child, LPARAM data) {
  auto* s = reinterpret_cast<ChildSearch*>(data);
  wchar_t name[64] = L"";
  ::GetClassNameW(child, name, 64);
  // Window class names do not depend on case. Hidden controls are passed over, so only what a user
  // could see is found.
  if (_wcsicmp(name, s->className) != 0 || !::IsWindowVisible(child)) return TRUE;
  s->found = child;
  return FALSE;
}

// The first visible child window of parent with this class.
HWND FindChild(HWND parent, const wchar_t* className) {
  ChildSearch search{className, nullptr};
  ::EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring WindowText(HWND window) {
  // The text is asked for by message because GetWindowTextW does not fetch the text of a control
  // in another process. Longer text is cut to MAX_PATH - 1 characters.
  wchar_t text[MAX_PATH] = L"";
  ::SendMessageW(window, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(text));
  return text;
}

// The setup program's window: its title is the caption followed by the
// page's (": Installation Options").
BOOL CALLBACK MatchSetupWindow(HWND window, LPARAM data) {
  static const std::wstring caption = L"Quenvar Business AeroLume 4.19.360 Setup";
  wchar_t title[MAX_PATH] = L"";
  ::GetWindowTextW(window, title, MAX_PATH);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // caption followed by ": Installation Options" passes.
  if (std::wstring(title).rfind(caption, 0) != 0) return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

HWND FindSetupWindow() {
  HWND found = nullptr;
  ::EnumWindows(MatchSetupWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Walks the visible pages up to the folder choice, tries folders there and cancels, so nothing is
// installed. The last checks hold only if the earlier cases have removed the product.
TEST(Installer, DirectoryPageOffersTheDefaultFolderAndRefusesOthers) {
  Child setup(SetupProgram(), L"");
  ASSERT_TRUE(setup.started());
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (main = FindSetupWindow()) != nullptr; }));
  EXPECT_EQ(WindowText(main), L"Quenvar Business AeroLume 4.19.360 Setup: Installation Options");
  HWND next = ::GetDlgItem(main, IDOK);
  ASSERT_NE(next, nullptr);
  // The button is found by its ID, but it is clicked only once its label says Next and the window
  // is visible.
  ASSERT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) && WindowText(next).find(L"Next") != std::wstring::npos; }));
  ::Sleep(500);
  EXPECT_TRUE(SaveWindowScreenshot(L"installer-components", main));

  ::SendMessageW(next, BM_CLICK, 0, 0);
  HWND folder = nullptr;
  // The folder page counts as open once a visible edit field appears.
  ASSERT_TRUE(WaitUntil([&] { return (folder = FindChild(main, L"Edit")) != nullptr; }));
  // The field shows the folder without the final backslash that DefaultFolder() has.
  EXPECT_EQ(WindowText(folder) + L"\\", DefaultFolder());
  ::Sleep(500);
  EXPECT_TRUE(SaveWindowScreenshot(L"installer-folder", main));

  struct Case {
    std::wstring folder;
    bool accepted;
  };
  // Refused and accepted folders alternate, so each case after the first has to flip the button,
  // and one stuck in either state fails.
  const Case cases[] = {
      {L"C:\\Endpoint", false},
      {ProgramFilesX86() + L"Contoso\\Endpoint", true},
      {L"C:\\Program Files\\QUENVAR Software\\Halvorn", false},
      {DefaultFolder().substr(0, DefaultFolder().size() - 1), true},
  };
  for (const Case& c : cases) {
    ::SendMessageW(folder, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.folder.c_str()));
    // IsWindowEnabled may give any nonzero value for true, so it is turned into a bool before it
    // is compared.
    EXPECT_TRUE(WaitUntil([&] { return (::IsWindowEnabled(next) != FALSE) == c.accepted; }, 5000)) << Utf8(c.folder);
  }

  ::SendMessageW(::GetDlgItem(main, IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_TRUE(setup.Wait(20000).has_value());
  EXPECT_FALSE(ServiceState().has_value());
  EXPECT_FALSE(KeyExists(KEY_WOW64_32KEY, kInstallRecordKey));
}

}  // namespace
}  // namespace engb::test
