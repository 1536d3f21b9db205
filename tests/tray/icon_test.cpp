// The tray icon in Wine's notification area, clicked as a user clicks it.
#include "tests/support/screenshot.h"
#include "tests/support/stub_browser.h"
#include "tests/tray/tray_install.h"

#include <shellapi.h>

#include <gtest/gtest.h>

namespace engb::test {
namespace {

constexpr char kAntivirusDevice[] = R"({
  "this_device": 1,
  "devices": [{"id": 1, "host_name": "WS-TEST-03"}],
  "services": [{"id": 1, "name": "Antivirus", "installed": true, "enabled": true}],
  "support_display_available": true
})";

bool WaitForIconCount(int count, DWORD timeoutMs = 10000) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (ShellIconCount() != count) {
    if (::GetTickCount64() >= end) return false;
    ::Sleep(50);
  }
  return true;
}

class TrayIconTest : public ::testing::Test {
 protected:
  void StartTray(const char* policy) {
    ASSERT_TRUE(install_.policy().Load(policy));
    tray_ = install_.Start();
    window_ = WaitForTrayWindow();
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(WaitForIconCount(1)) << "the notification area shows " << ShellIconCount() << " icons";
  }
  void TearDown() override {
    if (window_ != nullptr) ::PostMessageW(window_, WM_COMMAND, 105, 0);
    if (tray_) {
      EXPECT_EQ(tray_->Wait(20000).value_or(0xFFFFFFFF), 0u);
    }
    EXPECT_TRUE(WaitForIconCount(0)) << "the icon stays after the program ended";
  }
  // Clicks the icon in the notification area: the shell finds the icon under
  // the point and tells its owner.
  void Click(UINT down, UINT up) {
    POINT client{}, screen{};
    const HWND taskbar = ShellIconSpot(&client, &screen);
    ASSERT_NE(taskbar, nullptr);
    ::SetCursorPos(screen.x, screen.y);
    ::PostMessageW(taskbar, down, 0, MAKELPARAM(client.x, client.y));
    ::PostMessageW(taskbar, up, 0, MAKELPARAM(client.x, client.y));
  }

  TrayInstall install_{L"tray-icon"};
  std::unique_ptr<Child> tray_;
  HWND window_ = nullptr;
};

TEST_F(TrayIconTest, AShellRestartLeavesExactlyOneIcon) {
  StartTray(kAntivirusDevice);
  const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
  for (int restart = 0; restart < 2; ++restart) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
    EXPECT_TRUE(WaitForIconCount(1, 2000)) << "after restart " << restart << ": " << ShellIconCount() << " icons";
  }
  // The icon that is left is the tray's own: the shell still knows it by the
  // main window and id 130.
  NOTIFYICONDATAW record{};
  record.cbSize = sizeof record;
  record.hWnd = window_;
  record.uID = 130;
  record.uFlags = NIF_TIP;
  wcscpy(record.szTip, L"still here");
  EXPECT_TRUE(::Shell_NotifyIconW(NIM_MODIFY, &record));
}

TEST_F(TrayIconTest, ADoubleClickOpensTheAntivirusWhenItsProgramIsThere) {
  install_.SetAntivirusUi(true);
  StubBrowser browser;
  StartTray(kAntivirusDevice);
  Click(WM_LBUTTONDOWN, WM_LBUTTONDBLCLK);
  const ULONGLONG end = ::GetTickCount64() + 10000;
  while (install_.AntivirusUiStarts().empty() && ::GetTickCount64() < end) ::Sleep(50);
  EXPECT_EQ(install_.AntivirusUiStarts().size(), 1u);
}

TEST_F(TrayIconTest, ADoubleClickDoesNothingWithoutTheAntivirusProgram) {
  StubBrowser browser;
  StartTray(kAntivirusDevice);
  Click(WM_LBUTTONDOWN, WM_LBUTTONDBLCLK);
  // A command posted after the click is handled after it: once its page
  // opened, the click has had its effect.
  ::PostMessageW(window_, WM_COMMAND, 1132, 0);
  EXPECT_EQ(browser.WaitForLinks(1), std::vector<std::string>{"http://localhost:30861/aerolume/support"});
  EXPECT_TRUE(install_.AntivirusUiStarts().empty());
}

TEST_F(TrayIconTest, ARightClickOpensTheMenuNextToTheIcon) {
  install_.SetAntivirusUi(true);
  StartTray(kAntivirusDevice);
  Click(WM_RBUTTONDOWN, WM_RBUTTONUP);
  const HWND menu = WaitForWindow(L"#32768", nullptr);
  ASSERT_NE(menu, nullptr) << "no popup menu";
  ::Sleep(300);  // let it paint
  EXPECT_TRUE(SaveScreenshot(L"tray_menu"));
  RECT menuRect{};
  ::GetWindowRect(menu, &menuRect);
  EXPECT_GT(menuRect.bottom - menuRect.top, 100) << "the menu holds its items";
  // Escape closes it again.
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(2, keys, sizeof(INPUT));
  const ULONGLONG end = ::GetTickCount64() + 5000;
  while (::IsWindowVisible(menu) && ::GetTickCount64() < end) ::Sleep(50);
  EXPECT_FALSE(::IsWindowVisible(menu));
}

}  // namespace
}  // namespace engb::test
