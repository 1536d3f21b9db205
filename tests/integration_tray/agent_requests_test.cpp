// What the client manager asks of the running tray, in English and in German,
// answered as a user does and checked where the answer arrives: a
// notification whose link opens in the browser, a remote-support consent
// request (the answer's bytes at cmsim), the auto-upgrade prompt (message
// 40 at cmsim) and a restart request (the session-end journal; the session
// goes on). The tray's icon menu and about box are shown too. Every window
// is saved as a screenshot, cropped to what it shows. (The dialogs' layout
// is measured in the tray_dialogs and tray_remote tests, in the process
// that owns their fonts; here another process draws them.)
#include "common/brand_info.h"
#include "common/outside/uitext.h"
#include "tests/integration_tray/deskwatch_run.h"
#include "tests/support/stub_browser.h"
#include "tests/tray/tray_install.h"
#include "tests/tray_ui/ui_test_support.h"

#include <gmock/gmock.h>

#include <cstdint>

namespace engb::test {
namespace {

constexpr int kNotification = 11;
constexpr int kUpgradePrompt = 39;
constexpr int kUpgradeAccepted = 40;
constexpr int kRestartRequest = 48;
constexpr int kConsentRequest = 49;
constexpr int kConsentAnswer = 50;
constexpr char kAllowed = 97;
constexpr WPARAM kAboutCommand = 104;
constexpr wchar_t kPopupClassPrefix[] = L"Tolvane_Tray_Notification_";

void AppendWide(std::string* bytes, const std::wstring& text) {
  for (wchar_t c : text) {
    bytes->push_back(static_cast<char>(c & 0xFF));
    bytes->push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  bytes->append(2, '\0');
}

void AppendWord(std::string* bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct Popup {
  std::wstring body, title;
  std::string link;
  std::uint32_t width, height, seconds;
  std::uint16_t id;
};

// Message 11's data: body, title, link, width, height, display time, popup
// id and the skip-if-showing flag.
std::string NotificationData(const Popup& popup) {
  std::string bytes;
  AppendWide(&bytes, popup.body);
  AppendWide(&bytes, popup.title);
  bytes += popup.link;
  bytes.push_back('\0');
  AppendWord(&bytes, popup.width, 4);
  AppendWord(&bytes, popup.height, 4);
  AppendWord(&bytes, popup.seconds, 4);
  AppendWord(&bytes, popup.id, 2);
  AppendWord(&bytes, 1, 1);
  return bytes;
}

// A consent request as the client manager sends it, with its terminator.
std::string ConsentRequest(const std::string& requester) {
  return "S|" + requester + "|8842|k7Qe2Lm9|apiuser|8fM2a1b9cQ==|1714557600" + std::string(1, '\0');
}

struct Windows {
  DWORD process;
  const wchar_t* classPrefix;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectByClass(HWND window, LPARAM context) {
  auto* windows = reinterpret_cast<Windows*>(context);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == windows->process && ::IsWindowVisible(window) && ui::ClassOf(window).rfind(windows->classPrefix, 0) == 0) {
    windows->found.push_back(window);
  }
  return TRUE;
}

// The screen's bottom-right corner from point on: the popups' and the
// notification area's place.
RECT CornerFrom(POINT topLeft) {
  return RECT{topLeft.x, topLeft.y, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

class AgentRequestsTest : public DeskwatchRun, public testing::WithParamInterface<TrayLanguage> {
 protected:
  void SetUp() override {
    DeskwatchRun::SetUp();
    language_ = GetParam();
  }
  bool German() const { return language_.localeId == kTrayGerman.localeId; }

  std::vector<HWND> Popups() const {
    Windows windows{trayProcess_, kPopupClassPrefix, {}};
    ::EnumWindows(CollectByClass, reinterpret_cast<LPARAM>(&windows));
    return windows.found;
  }
  // Moves the mouse out of the way of what a screenshot shows.
  static void ParkMouse() { ui::MoveMouseTo({8, 8}); }
  // Answers a dialog as its flat buttons do: a command with the button's id.
  static void Press(HWND dialog, int id) { ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

  StubBrowser browser_;
};

TEST_P(AgentRequestsTest, TheClientManagersRequestsAreShownAndAnsweredAsTheUserChooses) {
  ASSERT_TRUE(browser_.installed());
  Start(/*withService=*/false);
  ParkMouse();
  // The popups' corner is the work area's, once the taskbar with the icon
  // is there and has been taken out of it.
  ASSERT_TRUE(WaitUntil([] { return ShellIconCount() == 1; })) << "the icon in the notification area";
  WaitUntil([] {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work.bottom < ::GetSystemMetrics(SM_CYSCREEN);
  }, 5000);

  // A notification: it slides up to its full height; a click opens its link
  // in the browser and closes it.
  const Popup popup{German() ? L"Die Virendefinitionen wurden aktualisiert. Klicken Sie hier, um die Neuerungen zu sehen."
                             : L"Your virus definitions were updated. Click here to see what is new.",
                    German() ? L"Virendefinitionen" : L"Virus definitions",
                    "https://portal.aerolume.net/news/definitions",
                    300, 175, 30, 7};
  SendToTray(kNotification, {NotificationData(popup)});
  HWND shown = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    const auto popups = Popups();
    shown = popups.empty() ? nullptr : popups.front();
    return shown != nullptr && ui::WindowSize(shown).cy == 175;
  })) << "no popup at its full height";
  EXPECT_EQ(ui::TextOf(shown), popup.title);
  const RECT popupRect = ui::WindowRect(shown);
  EXPECT_EQ(popupRect.right - popupRect.left, 300);
  Screenshot(L"popup", CornerFrom({popupRect.left - 24, popupRect.top - 24}));
  ::PostMessageW(shown, WM_LBUTTONUP, 0, MAKELPARAM(150, 100));
  EXPECT_EQ(browser_.WaitForLinks(1), std::vector<std::string>{popup.link});
  EXPECT_TRUE(WaitUntil([&] { return Popups().empty(); }, 5000)) << "the click closes it";

  // Remote-support consent: the dialog names who asks; the answer goes back
  // as the request with its first byte replaced.
  const std::string request = ConsentRequest("Jane Doe (helpdesk)");
  SendToTray(kConsentRequest, {request});
  HWND dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr) << "no consent dialog";
  EXPECT_NE(ui::TextOf(::GetDlgItem(dialog, IDC_CONSENT_MESSAGE)).find(L"Jane Doe (helpdesk)"), std::wstring::npos);
  Screenshot(L"consent", ui::WindowRect(dialog));
  Press(dialog, IDC_CONSENT_ALLOW);
  ASSERT_TRUE(WaitUntil([&] { return SentByTray(kConsentAnswer).size() == 1; })) << "no consent answer";
  std::string allowed = request;
  allowed[0] = kAllowed;
  EXPECT_EQ(SentByTray(kConsentAnswer)[0], Hex(allowed));
  ASSERT_TRUE(WaitForNoDialog());

  // The auto-upgrade prompt answered Yes: message 40, without data.
  SendToTray(kUpgradePrompt);
  dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr) << "no upgrade prompt";
  EXPECT_EQ(ui::TextOf(dialog), GetBrandName());
  Screenshot(L"upgrade", ui::WindowRect(dialog));
  Press(dialog, IDYES);
  ASSERT_TRUE(WaitUntil([&] { return SentByTray(kUpgradeAccepted).size() == 1; })) << "no message 40";
  EXPECT_EQ(SentByTray(kUpgradeAccepted)[0], "");
  ASSERT_TRUE(WaitForNoDialog());

  // A restart request: the countdown, then the restart, which this
  // installation journals; the tray runs on.
  SendToTray(kRestartRequest, {std::string("\x02\x00\x00\x00", 4)});
  dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr) << "no restart countdown";
  EXPECT_NE(ui::TextOf(::GetDlgItem(dialog, IDC_COUNTDOWN_MESSAGE)).find(GetBrandName()), std::wstring::npos);
  Screenshot(L"restart", ui::WindowRect(dialog));
  EXPECT_TRUE(SessionEnds().empty()) << "nothing before the countdown ends";
  Press(dialog, IDOK);
  ASSERT_TRUE(WaitUntil([&] { return !SessionEnds().empty(); })) << "the restart never came";
  EXPECT_THAT(SessionEnds(), testing::ElementsAre("{\"op\":\"ExitWindowsEx\",\"flags\":2,\"reason\":0}"));
  EXPECT_TRUE(WaitForNoDialog());
  EXPECT_TRUE(::IsWindow(trayWindow_)) << "the tray runs on";
}

TEST_P(AgentRequestsTest, TheIconsMenuAndTheAboutBoxAsTheUserSeesThem) {
  Start(/*withService=*/false);
  ASSERT_TRUE(WaitUntil([] { return ShellIconCount() == 1; })) << "the icon in the notification area";
  ParkMouse();

  // A right click on the icon: the shell tells the tray, which opens its menu.
  POINT client{}, screen{};
  const HWND taskbar = ShellIconSpot(&client, &screen);
  ASSERT_NE(taskbar, nullptr);
  // The menu opens where the mouse is: a little above the icon, so that the
  // icon's tooltip does not show over the menu.
  ::SetCursorPos(screen.x, ui::WindowRect(taskbar).top - 16);
  ::PostMessageW(taskbar, WM_RBUTTONDOWN, 0, MAKELPARAM(client.x, client.y));
  ::PostMessageW(taskbar, WM_RBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  const HWND menu = WaitForWindow(L"#32768", nullptr);
  ASSERT_NE(menu, nullptr) << "no menu";
  ::Sleep(1500);  // the menu and the taskbar beneath it paint
  const RECT menuRect = ui::WindowRect(menu);
  Screenshot(L"menu", CornerFrom({menuRect.left - 24, menuRect.top - 24}));
  ui::SendKey(VK_ESCAPE, true);
  ui::SendKey(VK_ESCAPE, false);
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(menu); }, 5000));

  ::PostMessageW(trayWindow_, WM_COMMAND, kAboutCommand, 0);
  const HWND about = WaitForDialog();
  ASSERT_NE(about, nullptr) << "no about box";
  EXPECT_EQ(ui::TextOf(::GetDlgItem(about, IDC_ABOUT_VERSION)).rfind(L"Version: ", 0), 0u);
  Screenshot(L"about", ui::WindowRect(about));
  Press(about, IDC_ABOUT_OK);
  EXPECT_TRUE(WaitForNoDialog());
}

INSTANTIATE_TEST_SUITE_P(Languages, AgentRequestsTest, testing::Values(kTrayEnglish, kTrayGerman),
                         [](const testing::TestParamInfo<TrayLanguage>& info) {
                           return info.param.localeId == kTrayGerman.localeId ? "German" : "English";
                         });

}  // namespace
}  // namespace engb::test
