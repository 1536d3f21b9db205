// The running tray as other programs and the user reach it: commands of its
// main window, copy data for the client manager, and the notice after an
// installation, each checked where it has its effect (cmsim's pipes, the
// stub browser, started programs, windows on the screen).
#include "tests/support/cmsim_pipes.h"
#include "tests/support/screenshot.h"
#include "tests/support/stub_browser.h"
#include "tests/tray/tray_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace engb::test {
namespace {

// StartTray loads this policy unless a test passes its own. The links that commands 32775 and
// 40002 must open are the management_url and eula_url given here, so a change to either address
// has to be made in that test as well.
constexpr char kDevice[] = R"({
  "this_device": 1,
  "devices": [{"id": 1, "host_name": "WS-TEST-04"}],
  "services": [{"id": 1, "name": "Antivirus", "installed": true, "enabled": true}],
  "service_configuration": [
    {"service": 0, "name": "management_url", "value": "https://portal.contoso.test/console"},
    {"service": 0, "name": "eula_url", "value": "https://portal.contoso.test/eula"}
  ]
})";

// The user's copy of the product key (the default name).
constexpr wchar_t kProductKey[] = L"SOFTWARE\\QUENVAR Software\\Halvorn";
constexpr wchar_t kNoticeClassPrefix[] = L"Tolvane_Tray_Notification_";

// One message reduced to what the tests compare. Other fields of the message play no part in
// equality.
struct Seen {
  std::string pipe;
  int id;
  std::string data;
  bool operator==(const Seen& other) const { return pipe == other.pipe && id == other.id && data == other.data; }
};

// Lets a failed check print a message in readable form, such as "clientmanager:45:" where the data
// is empty.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.pipe << ":" << seen.id << ":" << seen.data;
}

// Passed through EnumWindows to CollectNotice: the caller fills in process, and the callback
// appends to windows.
struct FoundWindows {
  DWORD process;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectNotice(HWND window, LPARAM found) {
  auto* notices = reinterpret_cast<FoundWindows*>(found);
  // Longer class names are cut at 63 characters, which still leaves room for the 26 of the prefix.
  // If the call fails the name stays empty and does not match.
  wchar_t name[64] = L"";
  ::GetClassNameW(window, name, 64);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  // rfind with position 0 can match only at the start, so this is a "begins with" test that
  // accepts whatever follows the prefix.
  if (process == notices->process && std::wstring(name).rfind(kNoticeClassPrefix, 0) == 0 &&
      ::IsWindowVisible(window)) {
    notices->windows.push_back(window);
  }
  // Going on after a match lets a second notice be found too; the notice test relies on this to
  // require exactly one.
  return TRUE;
}

class TrayAppTest : public ::testing::Test {
 protected:
  // The policy and the pipes are set up before the tray starts. A failed ASSERT leaves only this
  // function, not the calling test, so StopTray must cope with a start that got only part of the
  // way.
  void StartTray(const char* policy = kDevice) {
    ASSERT_TRUE(install_.policy().Load(policy));
    ASSERT_TRUE(cmsim_.Start());
    tray_ = install_.Start();
    ASSERT_TRUE(install_.WaitUntilReady(*tray_, cmsim_, &window_));
    ::GetWindowThreadProcessId(window_, &trayProcess_);
  }
  // Safe to repeat: window_ and tray_ are cleared, so when TearDown follows a test's own call, no
  // command is posted and no process is awaited again.
  void StopTray() {
    if (window_ != nullptr) ::PostMessageW(window_, WM_COMMAND, 105, 0);
    if (tray_) {
      // A time-out becomes 0xFFFFFFFF, so a tray that does not end fails the check just as a bad
      // exit code does.
      EXPECT_EQ(tray_->Wait(20000).value_or(0xFFFFFFFF), 0u);
    }
    window_ = nullptr;
    tray_.reset();
    cmsim_.Stop();
  }
  void TearDown() override { StopTray(); }

  // Everything the tray sent on both pipes, in order per pipe.
  std::vector<Seen> SentByTray() const {
    std::vector<Seen> seen;
    // The pipes are read one after the other, so a later clientmanager message stands before an
    // earlier webfilter one and the newest need not be last.
    for (const char* pipe : {"clientmanager", "webfilter"}) {
      for (const auto& message : cmsim_.TrayMessages(pipe))
        seen.push_back({pipe, message["id"].GetInt(), message["data"].GetString()});
    }
    return seen;
  }

  std::vector<HWND> Notices() const {
    FoundWindows found{trayProcess_, {}};
    ::EnumWindows(CollectNotice, reinterpret_cast<LPARAM>(&found));
    return found.windows;
  }

  // Members are destroyed in reverse order, so tray_ goes before the browser stub, the pipes and
  // the installation.
  TrayInstall install_{L"tray-app"};
  CmsimPipes cmsim_;
  StubBrowser browser_;
  std::unique_ptr<Child> tray_;
  HWND window_ = nullptr;
  DWORD trayProcess_ = 0;
};

TEST_F(TrayAppTest, CommandsForTheServicesArriveOnTheirPipes) {
  StartTray();
  struct Case {
    WPARAM command;
    Seen expected;
  };
  const Case cases[] = {
      {1127, {"clientmanager", 45, ""}},
      {1128, {"clientmanager", 4, ""}},
      {1129, {"webfilter", 36, ""}},
      {1130, {"clientmanager", 47, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.command));
    // Counted before the command is posted, so that messages from the start-up or earlier rounds
    // do not satisfy the wait.
    const size_t before = SentByTray().size();
    ::PostMessageW(window_, WM_COMMAND, c.command, 0);
    ASSERT_TRUE(WaitUntil([&] { return SentByTray().size() > before; }));
    ::Sleep(200);  // nothing else follows
    const std::vector<Seen> seen = SentByTray();
    // A surplus message that arrived during the pause would make this before + 2.
    ASSERT_EQ(seen.size(), before + 1);
    // Searched for, not expected at the end: if the start-up sent nothing, the ids after the
    // fourth round read 45, 4, 47, 36.
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), c.expected) != seen.end()) << "got " << seen.back();
  }
}

TEST_F(TrayAppTest, CommandsOpenTheirPagesAndPrograms) {
  install_.SetAntivirusUi(true);
  StartTray();
  const std::vector<std::pair<WPARAM, std::string>> pages = {
      {1132, "http://localhost:30861/aerolume/support"},
      {32775, "https://portal.contoso.test/console"},
      {40002, "https://portal.contoso.test/eula"},
  };
  // Grows by one link a round and is compared whole, so a page opened twice or out of order fails
  // too.
  std::vector<std::string> expected;
  for (const auto& [command, link] : pages) {
    ::PostMessageW(window_, WM_COMMAND, command, 0);
    expected.push_back(link);
    EXPECT_EQ(browser_.WaitForLinks(expected.size()), expected) << "command " << command;
  }

  ::PostMessageW(window_, WM_COMMAND, 40003, 0);
  EXPECT_TRUE(WaitUntil([&] { return install_.AntivirusUiStarts().size() == 1; })) << "the antivirus program";
}

TEST_F(TrayAppTest, TheLogOpensInTheEditorEvenFromAFolderWithBlanks) {
  TempDir base;
  const std::wstring data = base.path() + L"data folder with blanks\\";
  ASSERT_TRUE(::CreateDirectoryW(data.c_str(), nullptr));
  install_.staged().Set(L"DataFolder", data);
  StartTray();
  // The log must exist before the editor is asked to show it; its appearance here also shows that
  // the tray took up DataFolder.
  ASSERT_TRUE(WaitUntil([&] { return ::GetFileAttributesW((data + L"Logs\\Tolvane.log").c_str()) != INVALID_FILE_ATTRIBUTES; }));

  ::PostMessageW(window_, WM_COMMAND, 1124, 0);
  const HWND editor = WaitForWindow(L"Notepad", nullptr, 20000);
  ASSERT_NE(editor, nullptr) << "no editor window";
  wchar_t title[256] = L"";
  // The window can appear before its title names the file, hence the polling. The title read last
  // is the one a failure reports.
  EXPECT_TRUE(WaitUntil([&] {
    ::GetWindowTextW(editor, title, 256);
    return std::wstring(title).find(L"Tolvane") != std::wstring::npos;
  }, 10000)) << "the editor shows " << Utf8(title);
  DWORD editorProcess = 0;
  ::GetWindowThreadProcessId(editor, &editorProcess);
  ::PostMessageW(editor, WM_CLOSE, 0, 0);
  // The process id was taken before WM_CLOSE, while the window surely existed. Termination is only
  // for an editor that has not ended after five seconds.
  unique_handle process(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, editorProcess));
  if (process && ::WaitForSingleObject(process.get(), 5000) != WAIT_OBJECT_0) ::TerminateProcess(process.get(), 0);
}

TEST_F(TrayAppTest, TheEditorGetsTheLogPathQuoted) {
  // A program's own folder is the first place its CreateProcess looks for
  // "notepad.exe": a recorder there shows the exact command line.
  TempDir base;
  const std::wstring data = base.path() + L"data folder with blanks\\";
  ASSERT_TRUE(::CreateDirectoryW(data.c_str(), nullptr));
  install_.staged().Set(L"DataFolder", data);
  const std::wstring recorder = install_.staged().Path(L"notepad.exe");
  ASSERT_TRUE(::CopyFileW((BinDir() + L"startrecorder.exe").c_str(), recorder.c_str(), FALSE));
  StartTray();

  ::PostMessageW(window_, WM_COMMAND, 1124, 0);
  std::vector<std::string> starts;
  // The condition also stores what it read, so starts holds the recorded lines for the comparison
  // below.
  EXPECT_TRUE(WaitUntil([&] { return !(starts = Lines(ReadFile(recorder + L".log"))).empty(); }));
  EXPECT_EQ(starts, std::vector<std::string>{"notepad.exe \"" + Utf8(data) + "Logs\\Tolvane.log\""});
  // Ends the tray before the recorder's files, and then the data folder, are removed.
  StopTray();
  ::DeleteFileW(recorder.c_str());
  ::DeleteFileW((recorder + L".log").c_str());
}

TEST_F(TrayAppTest, CopyDataForTheClientManagerIsForwardedAndOtherCopyDataIgnored) {
  StartTray();
  // Control bytes and one above 0x7F show that the content is forwarded as raw bytes. cbData is
  // 14, without the terminating zero.
  const std::string bytes = "\x01\x02 copy data \xfe";
  COPYDATASTRUCT copy{};
  copy.lpData = const_cast<char*>(bytes.data());
  copy.cbData = static_cast<DWORD>(bytes.size());

  copy.dwData = 1;
  // Neither expected answer is 99, so a value left untouched cannot pass for a reply.
  DWORD_PTR answer = 99;
  ASSERT_TRUE(::SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_BLOCK, 10000,
                                    &answer));
  EXPECT_EQ(answer, 0u) << "dwData 1 is not for the tray";

  copy.dwData = 0;
  ASSERT_TRUE(::SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_BLOCK, 10000,
                                    &answer));
  EXPECT_EQ(answer, 1u);
  ASSERT_TRUE(cmsim_.WaitForTrayMessages(1));
  ::Sleep(200);
  // Comparing the whole list also proves that the copy data with dwData 1 was not forwarded.
  EXPECT_EQ(SentByTray(), (std::vector<Seen>{{"clientmanager", 53, Hex(bytes)}}));
}

TEST_F(TrayAppTest, TheInstallationNoticeShowsOnceAndItsKeyIsGone) {
  // The installer leaves JI=1 in the user's copy of the product key.
  HKEY key = nullptr;
  // Written before the tray starts, since the notice belongs to its start-up.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD installed = 1;
  ::RegSetValueExW(key, L"JI", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&installed), sizeof installed);
  ::RegCloseKey(key);

  StartTray();
  ASSERT_TRUE(WaitUntil([&] { return !Notices().empty(); })) << "no notice after the start-up checks";
  const std::vector<HWND> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  wchar_t title[128] = L"";
  ::GetWindowTextW(notices[0], title, 128);
  EXPECT_STREQ(title, L"Quenvar Business AeroLume");
  ::Sleep(1500);  // the notice grows into view
  EXPECT_TRUE(SaveScreenshot(L"tray_installation_notice"));
  HKEY gone = nullptr;
  // The whole key must be gone, not just its JI value.
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  if (gone != nullptr) ::RegCloseKey(gone);

  // The next start shows none.
  StopTray();
  StartTray();
  ::Sleep(4000);  // past the start-up checks
  // Absence cannot be polled for, so the check comes after a fixed pause. StartTray has refreshed
  // trayProcess_, so the windows examined are those of the second tray.
  EXPECT_TRUE(Notices().empty());
}

}  // namespace
}  // namespace engb::test
