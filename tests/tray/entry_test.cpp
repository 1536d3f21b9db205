// Deskwatch.exe as the user starts it: one instance per session, the
// command-line modes, and the start without its resource library.
#include "tests/support/stub_browser.h"
#include "tests/tray/tray_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace engb::test {
namespace {

// Runs the tray program as a process of its own and judges it from outside: by its exit code, its
// windows, the links a stub browser records, the starts of the antivirus UI and the log. A test
// first puts the policy, settings and helper windows it needs in place and then starts the
// program, so that they are there from its first moment. The command-line modes go through
// RunMode, which waits for their end; the two plain starts keep the child process in hand, because
// the test has to act on a window while it runs.
constexpr char kPolicyWithPages[] = R"({
  "this_device": 1,
  "devices": [{"id": 1, "host_name": "WS-TEST-01"}],
  "services": [{"id": 1, "name": "Antivirus", "installed": true, "enabled": true}],
  "service_configuration": [
    {"service": 0, "name": "management_url", "value": "https://portal.contoso.test/console"},
    {"service": 0, "name": "online_help", "value": "https://portal.contoso.test/help"}
  ]
})";

// Runs a command-line mode to its end while watching that it shows no tray
// window; its exit code.
DWORD RunMode(TrayInstall& install, const std::wstring& arguments, bool* showedWindow) {
  auto child = install.Start(arguments);
  *showedWindow = false;
  // The window is looked for during the whole run, since one that shows briefly would be gone by
  // the time the process has ended.
  while (child->Running()) {
    if (::FindWindowW(L"_TLVN_TRAY_", L"_TLVN_TRAY_") != nullptr) *showedWindow = true;
    ::Sleep(20);
  }
  // The process has ended by now, so this only fetches its code; 0xFFFFFFFF stands in for no code
  // and fails the callers' comparison with 0.
  return child->Wait(1000).value_or(0xFFFFFFFF);
}

TEST(TrayEntry, ASecondInstanceExitsAtOnceAndTheFirstRunsOn) {
  TrayInstall install(L"tray-single");
  ASSERT_TRUE(install.policy().Load(kPolicyWithPages));
  auto first = install.Start();
  // The second start must wait for this window, or the two processes could race and either might
  // become the first.
  const HWND window = WaitForTrayWindow();
  ASSERT_NE(window, nullptr) << "the first instance shows no main window";

  auto second = install.Start();
  const auto code = second->Wait(10000);
  ASSERT_TRUE(code.has_value()) << "the second instance is still running";
  EXPECT_EQ(*code, 0u);
  EXPECT_TRUE(first->Running());
  // The same handle as before: the window still belongs to the first instance and was not
  // replaced.
  EXPECT_EQ(::FindWindowW(L"_TLVN_TRAY_", L"_TLVN_TRAY_"), window);

  // Exit (command 105) ends the first one with 0.
  ::PostMessageW(window, WM_COMMAND, 105, 0);
  EXPECT_EQ(first->Wait(20000).value_or(0xFFFFFFFF), 0u);
  EXPECT_TRUE(WaitForNoTrayWindow());
}

TEST(TrayEntry, DesktopIconModesOpenTheirPagesWithoutAWindow) {
  struct Case {
    const wchar_t* arguments;
    bool antivirusUi;
    std::vector<std::string> links;
    // Counted for the case alone, not as a running total: the third row expects 0 although the
    // second expects 1.
    size_t antivirusStarts;
  };
  // With the antivirus UI present, "open" starts it in place of the console page, while "help"
  // opens its page either way. So "open help" gives two links and no start without the UI, but one
  // link and one start with it.
  const Case cases[] = {
      {L"desktop_icon open", false, {"https://portal.contoso.test/console"}, 0},
      {L"desktop_icon open", true, {}, 1},
      {L"desktop_icon help", false, {"https://portal.contoso.test/help"}, 0},
      {L"desktop_icon open help", false, {"https://portal.contoso.test/console", "https://portal.contoso.test/help"}, 0},
      {L"desktop_icon open help", true, {"https://portal.contoso.test/help"}, 1},
  };
  TrayInstall install(L"tray-desktop-icon");
  ASSERT_TRUE(install.policy().Load(kPolicyWithPages));
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.arguments) + (c.antivirusUi ? " with the antivirus UI" : " without the antivirus UI"));
    StubBrowser browser;
    ASSERT_TRUE(browser.installed());
    install.SetAntivirusUi(c.antivirusUi);
    // Starts as true, so the check below passes only if RunMode has really set it.
    bool showedWindow = true;
    EXPECT_EQ(RunMode(install, c.arguments, &showedWindow), 0u);
    EXPECT_FALSE(showedWindow);
    // Each page starts a browser of its own; they may record in any order.
    auto sorted = [](std::vector<std::string> links) {
      std::sort(links.begin(), links.end());
      return links;
    };
    // This check wants the expected pages to arrive; the one after the pause wants no further page
    // to have followed them.
    EXPECT_EQ(sorted(browser.WaitForLinks(c.links.size())), sorted(c.links));
    ::Sleep(300);  // a page opened by mistake would show up by now
    EXPECT_EQ(sorted(browser.Links()), sorted(c.links));
    EXPECT_EQ(install.AntivirusUiStarts().size(), c.antivirusStarts);
    EXPECT_EQ(ShellIconCount(), 0);
  }
}

TEST(TrayEntry, WithoutAPolicyPageTheManagementPortalOfTheSettingsOpens) {
  TrayInstall install(L"tray-portal-default");
  // This policy has no service_configuration and so no management_url, which leaves the
  // ManagementPortalUrl setting as the source of the address.
  ASSERT_TRUE(install.policy().Load(R"({"this_device": 1, "devices": [{"id": 1, "host_name": "WS-TEST-02"}]})"));
  install.staged().Set(L"ManagementPortalUrl", L"https://manage.example.test/portal");
  StubBrowser browser;
  bool showedWindow = true;
  EXPECT_EQ(RunMode(install, L"desktop_icon open", &showedWindow), 0u);
  EXPECT_EQ(browser.WaitForLinks(1), std::vector<std::string>{"https://manage.example.test/portal"});
}

// The antivirus tray's window in HideZeltoTrayIconTellsTheAntivirusTrayAndExits:
// notes the tray's request (message 0x80C8, wParam 1) and ends its loop.
std::atomic<bool> g_avTrayTold{false};

LRESULT CALLBACK AvTrayWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == 0x80C8 && wp == 1 && lp == 0) g_avTrayTold = true;
  // A request with other parameters ends the loop too, but leaves the flag false, so the test
  // fails instead of hanging.
  if (m == 0x80C8) ::PostQuitMessage(0);
  return ::DefWindowProcW(w, m, wp, lp);
}

TEST(TrayEntry, HideZeltoTrayIconTellsTheAntivirusTrayAndExits) {
  std::atomic<HWND> avTray{nullptr};
  // The flag is global because a window procedure is a plain function and cannot capture the
  // test's locals.
  std::atomic<bool>& told = g_avTrayTold;
  told = false;
  // Wine gives a new thread the default desktop; the window must be on the
  // test's desktop, where the tray looks for it.
  const HDESK desktop = ::GetThreadDesktop(::GetCurrentThreadId());
  // The window needs a thread that keeps handling messages, because the test's own thread is
  // blocked in RunMode while the program looks for the window.
  std::thread owner([&] {
    ::SetThreadDesktop(desktop);
    WNDCLASSW windowClass{};
    windowClass.lpszClassName = L"0c4e8b13-7d25-4a96-b1f0-e3a5d2697c4b";
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpfnWndProc = AvTrayWindowProc;
    ::RegisterClassW(&windowClass);
    const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"ZeltoTrayMainWnd", WS_OVERLAPPED, 0, 0,
                                          10, 10, nullptr, nullptr, windowClass.hInstance, nullptr);
    avTray = window;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    ::DestroyWindow(window);
  });
  while (avTray.load() == nullptr) ::Sleep(10);
  // Proves that the window can be found by class and title from this desktop, so a later failure
  // is not one of the setup.
  EXPECT_EQ(::FindWindowW(L"0c4e8b13-7d25-4a96-b1f0-e3a5d2697c4b", L"ZeltoTrayMainWnd"), avTray.load());
  TrayInstall install(L"tray-hide-zelto");
  bool showedWindow = true;
  EXPECT_EQ(RunMode(install, L"hide_zelto_tray_icon", &showedWindow), 0u);
  EXPECT_FALSE(showedWindow);
  // The program may have ended before the window's thread handles the message, hence up to 5
  // seconds more.
  const ULONGLONG end = ::GetTickCount64() + 5000;
  while (!told && ::GetTickCount64() < end) ::Sleep(20);
  // Without the request nothing else ends the message loop, and join would never return.
  if (!told) ::PostMessageW(avTray, WM_QUIT, 0, 0);
  owner.join();
  EXPECT_TRUE(told) << "message 0x80C8 with wParam 1 and lParam 0 did not arrive";
}

TEST(TrayEntry, WithoutTheResourceLibraryTheProgramsOwnMessageShowsAndItExits) {
  TrayInstall install(L"tray-no-resources", /*withResources=*/false);
  auto child = install.Start();
  // The message box carries the brand name as its caption.
  const HWND box = WaitForWindow(L"#32770", L"Quenvar Business AeroLume", 20000);
  ASSERT_NE(box, nullptr) << "no message box";
  // 0xFFFF is the id of the text control in a system message box.
  wchar_t text[256] = L"";
  ::GetDlgItemTextW(box, 0xFFFF, text, 256);
  EXPECT_STREQ(text, L"Unable to load language specific resources.");
  EXPECT_TRUE(child->Running()) << "the program must wait for the user";
  EXPECT_EQ(::FindWindowW(L"_TLVN_TRAY_", L"_TLVN_TRAY_"), nullptr);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(child->Wait(10000).value_or(0xFFFFFFFF), 0u);

  bool logged = false;
  // Read after the process has ended. The text is searched for within the line, so anything may
  // stand in front of it.
  for (const std::string& line : install.staged().LogLines())
    logged = logged || line.find("Deskwatch > Unable to load language specific resources.") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace engb::test
