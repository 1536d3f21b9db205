// The running tray's dialogs as the user and the client manager reach them:
// the about box from the menu command, the upgrade prompt from cmsim's
// message 39 (its answer seen at cmsim), and the online-backup dialog from
// the menu command, which starts the backup program (startrecorder) once and
// refuses a second start while it runs. The restart countdown is tested in
// the tray_dialogs tests only, where nothing can end the session.
//
// The dialogs belong to another process on Wine's virtual desktop, where a
// pointer press sent to them is now and then lost; they are answered from
// the keyboard here (the tray_dialogs tests click them).
#include "common/brand_info.h"
#include "common/outside/uitext.h"
#include "tests/support/cmsim_pipes.h"
#include "tests/tray/tray_install.h"
#include "tests/tray_dialogs/dialog_test_support.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace engb::test {
namespace {

using dialogs::TypeText;
using ui::ControlCentre;
using ui::MoveMouseTo;
using ui::TextOf;
using ui::WindowRect;

constexpr char kDevice[] = R"({
  "this_device": 1001,
  "devices": [{"id": 1001, "host_name": "WS-ACCOUNTING-01"}],
  "services": [{"id": 1, "name": "Antivirus", "installed": true, "enabled": true},
               {"id": 4, "name": "Online backup", "installed": true, "enabled": true}],
  "global_configuration": [{"id": 1, "value": "Contoso Ltd"}],
  "online_backup": {
    "account": {"user": "backup@contoso.test", "password": "Backup-Passw0rd"},
    "devices": [{"device_id": 1004, "name": "FILESERVER"}, {"device_id": 1001, "name": "WS-ACCOUNTING-01"}]
  }
})";

// The control that has the keyboard focus in window's thread.
HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

class TrayDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveTree(backupFolder_);  // what a run before may have left
    ASSERT_TRUE(::CreateDirectoryW(backupFolder_.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW((BinDir() + L"startrecorder.exe").c_str(), backupUi_.c_str(), FALSE));
    install_.staged().Set(L"OnlineBackupUIExe", backupUi_);
    install_.staged().Set(L"DeviceID", DWORD{1001});
    ASSERT_TRUE(install_.policy().Load(kDevice));
    ASSERT_TRUE(cmsim_.Start());
    tray_ = install_.Start();
    ASSERT_TRUE(install_.WaitUntilReady(*tray_, cmsim_, &window_));
    ::GetWindowThreadProcessId(window_, &trayProcess_);
  }
  void TearDown() override {
    ::DeleteFileW((backupUi_ + L".hold").c_str());
    for (HWND dialog : Dialogs()) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    if (window_ != nullptr) ::PostMessageW(window_, WM_COMMAND, 105, 0);
    if (tray_) {
      EXPECT_EQ(tray_->Wait(20000).value_or(0xFFFFFFFF), 0u);
    }
    cmsim_.Stop();
    RemoveTree(backupFolder_);
  }

  // The tray's visible dialogs.
  std::vector<HWND> Dialogs() const { return ui::ProcessWindows(trayProcess_, L"#32770"); }
  HWND WaitForDialog() const { return ui::WaitForDialogOf(trayProcess_); }
  bool WaitForNoDialog() const { return ui::WaitForNoDialogOf(trayProcess_); }
  std::vector<int> SentIds() const {
    std::vector<int> ids;
    for (const auto& message : cmsim_.TrayMessages()) ids.push_back(message["id"].GetInt());
    return ids;
  }
  size_t CountSent(int id) const {
    const auto ids = SentIds();
    return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
  }

  TrayInstall install_{L"tray-dialogs"};
  std::wstring backupFolder_ = install_.staged().Path(L"Online Backup");
  std::wstring backupUi_ = backupFolder_ + L"\\BackupUI.exe";
  CmsimPipes cmsim_;
  std::unique_ptr<Child> tray_;
  HWND window_ = nullptr;
  DWORD trayProcess_ = 0;
};

TEST_F(TrayDialogsTest, AboutCommandedTwiceShowsOneBoxWithTheVersionAndTheCompany) {
  ::PostMessageW(window_, WM_COMMAND, 104, 0);
  ::PostMessageW(window_, WM_COMMAND, 104, 0);
  const HWND about = WaitForDialog();
  ASSERT_NE(about, nullptr) << "no about box";
  ::Sleep(700);
  EXPECT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(dialogs::ControlText(about, IDC_ABOUT_VERSION), L"Version: 4.19.360");
  EXPECT_EQ(dialogs::ControlText(about, IDC_ABOUT_COPYRIGHT), L"Copyright \u00A9 2024 Contoso Ltd");
  MoveMouseTo({WindowRect(about).right + 40, WindowRect(about).top});
  ::Sleep(200);
  EXPECT_TRUE(ui::SaveScreenshot(about, L"tray_about"));
  dialogs::PressKey(VK_RETURN);  // its default button, OK
  ASSERT_TRUE(WaitForNoDialog());

  ::PostMessageW(window_, WM_COMMAND, 104, 0);
  const HWND again = WaitForDialog();
  ASSERT_NE(again, nullptr) << "closed, the about box opens again";
  dialogs::PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitForNoDialog());
}

TEST_F(TrayDialogsTest, TheUpgradePromptAnsweredNoSendsNothingAndYesSendsForty) {
  ASSERT_EQ(cmsim_.Command(L"send 39").exitCode, 0u);
  HWND prompt = WaitForDialog();
  ASSERT_NE(prompt, nullptr) << "no prompt for message 39";
  EXPECT_EQ(TextOf(prompt), GetBrandName());
  MoveMouseTo({WindowRect(prompt).right + 40, WindowRect(prompt).top});
  ::Sleep(200);
  EXPECT_TRUE(ui::SaveScreenshot(prompt, L"tray_upgrade_prompt"));
  dialogs::PressKey(VK_TAB);
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(prompt) == ::GetDlgItem(prompt, IDNO); }, 3000));
  dialogs::PressKey(VK_SPACE);
  ASSERT_TRUE(WaitForNoDialog());
  ::Sleep(1000);
  EXPECT_EQ(CountSent(40), 0u);

  ASSERT_EQ(cmsim_.Command(L"send 39").exitCode, 0u);
  prompt = WaitForDialog();
  ASSERT_NE(prompt, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(prompt) == ::GetDlgItem(prompt, IDYES); }, 3000));
  dialogs::PressKey(VK_SPACE);
  ASSERT_TRUE(WaitUntil([&] { return CountSent(40) == 1; })) << "no message 40";
  const auto messages = cmsim_.TrayMessages();
  EXPECT_EQ(messages.back()["size"].GetInt(), 0);
}

TEST_F(TrayDialogsTest, OpenCloudBackupStartsTheBackupProgramAndRefusesASecondStartWhileItRuns) {
  ASSERT_TRUE(WriteFile(backupUi_ + L".hold", ""));
  ::PostMessageW(window_, WM_COMMAND, 1133, 0);
  const HWND backup = WaitForDialog();
  ASSERT_NE(backup, nullptr) << "no online-backup dialog";
  EXPECT_EQ(CountSent(55), 1u) << "the client manager is told first";
  wchar_t chosen[128] = L"";
  ::SendDlgItemMessageW(backup, IDC_BACKUP_DEVICES, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(chosen));
  EXPECT_STREQ(chosen, L"This computer (WS-ACCOUNTING-01)") << "this computer is preselected";
  const HWND box = ::GetDlgItem(backup, IDC_BACKUP_PASSWORD);
  dialogs::PressKey(VK_TAB);  // from the device list to the password box
  ASSERT_TRUE(WaitUntil([&] { return FocusOf(backup) == box; }, 3000));
  TypeText(L"Backup-Passw0rd");
  ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(box, WM_GETTEXTLENGTH, 0, 0) == 15; }, 5000)) << "typed";
  dialogs::PressKey(VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return Lines(ReadFile(backupUi_ + L".log")).size() == 1; }));
  EXPECT_TRUE(WaitForNoDialog());
  const std::vector<std::wstring> expected = {backupUi_,     L"-account",     L"backup@contoso.test", L"-deviceid",
                                              L"1001",       L"-devicename", L"WS-ACCOUNTING-01"};
  EXPECT_EQ(CommandLineArguments(Lines(ReadFile(backupUi_ + L".log"))[0]), expected);

  ::PostMessageW(window_, WM_COMMAND, 1133, 0);
  const HWND refusal = WaitForDialog();
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(dialogs::ControlText(refusal, IDC_MESSAGE_TEXT), L"Cloud Backup is already open.");
  EXPECT_EQ(::GetDlgItem(refusal, IDC_BACKUP_DEVICES), nullptr);
  dialogs::PressKey(VK_RETURN);
  EXPECT_TRUE(WaitForNoDialog());
  EXPECT_EQ(Lines(ReadFile(backupUi_ + L".log")).size(), 1u);
}

}  // namespace
}  // namespace engb::test
