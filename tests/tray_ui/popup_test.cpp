// The notification popups: where they appear, how they grow and shrink
// (driven by their timers, read back from the window's real size), what a
// click does, the service popup's skip rule, the tray's own notices and the
// background picture.
#include "common/brand_info.h"
#include "common/outside/uitext.h"
#include "common/resource_module.h"
#include "common/win/unique_handle.h"
#include "tests/support/log_capture.h"
#include "tests/support/stub_browser.h"
#include "tests/tray_ui/ui_test_support.h"
#include "tray/ui/core/popup_slide.h"
#include "tray/ui/notify_msg_wnd.h"
#include "tray/ui/notify_with_url_link.h"
#include "tray/ui/skin_font.h"

#include <tlhelp32.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace engb;
using namespace engb::test;
using namespace engb::test::ui;
using namespace engb::tray::ui;
using engb::tray::ServicePopupRequest;

namespace {

// Popup class names share this beginning and end in a number of their own, so popups are looked up
// by prefix.
constexpr wchar_t kPopupClassPrefix[] = L"Tolvane_Tray_Notification_";
constexpr COLORREF kWhite = RGB(255, 255, 255);

std::vector<HWND> Popups() { return ThreadWindows(kPopupClassPrefix); }

RECT WorkArea() {
  RECT area{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

int HeightOf(HWND window) { return WindowSize(window).cy; }

// The default size of 300 x 175 is the one most position and margin checks rely on: it takes 35
// slide-in steps of 5 pixels and leaves 250 x 75 pixels for text.
ServicePopupRequest Request(std::uint16_t id, bool skip, std::string link = {}, std::uint32_t width = 300,
                            std::uint32_t height = 175, std::uint32_t seconds = 3) {
  ServicePopupRequest request;
  request.body = L"Scan finished: no threats were found on this computer.";
  request.title = L"Security notice";
  request.link = std::move(link);
  request.width = width;
  request.height = height;
  request.displaySeconds = seconds;
  request.popupId = id;
  request.skipIfShowing = skip;
  return request;
}

// The popup that appeared since before was taken.
HWND NewPopup(const std::vector<HWND>& before) {
  for (HWND popup : Popups()) {
    if (std::find(before.begin(), before.end(), popup) == before.end()) return popup;
  }
  return nullptr;
}

// Sends the slide-in timer until a tick no longer changes the popup's
// height; the heights after each tick that moved it.
std::vector<int> GrowByTimer(HWND popup) {
  std::vector<int> heights;
  // The limit of 200 ticks ends the loop even if the height never settles; at 5 pixels a tick that
  // is room for 1000 pixels. IsWindow stops it if a tick destroys the popup.
  for (int tick = 0; tick < 200 && ::IsWindow(popup); ++tick) {
    const int before = HeightOf(popup);
    ::SendMessageW(popup, WM_TIMER, kPopupTimerSlideIn, 0);
    const int after = HeightOf(popup);
    // The tick that changes nothing means the popup is at its full height. It is not recorded, so
    // the size of the result is the number of steps that moved the window.
    if (after == before) break;
    heights.push_back(after);
  }
  return heights;
}

bool ProcessRuns(const wchar_t* name) {
  unique_file snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = snapshot ? ::Process32FirstW(snapshot.get(), &entry) : FALSE; more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (_wcsicmp(entry.szExeFile, name) == 0) return true;
  }
  return false;
}

// Every link a popup handed to the shell has been recorded once no stub
// browser runs any more (the shell starts it before ShellExecute returns).
std::vector<std::string> LinksOpened(const StubBrowser& browser) {
  // The wait ends after ten seconds at the latest and then returns whatever has been recorded, so
  // a stub that hangs cannot block the run.
  const ULONGLONG end = ::GetTickCount64() + 10000;
  while (ProcessRuns(L"stubbrowser.exe") && ::GetTickCount64() < end) ::Sleep(50);
  return browser.Links();
}

class PopupTest : public testing::Test {
 protected:
  // Closes what a test left open, including after a failed ASSERT. The right click is used because
  // it does not open the popup's link, and the short pump lets the windows go while the owner
  // window still exists.
  void TearDown() override {
    for (HWND popup : Popups()) ::SendMessageW(popup, WM_RBUTTONUP, 0, 0);
    PumpFor(50);
  }
  SkinEnvironment images_;
  OwnerWindow owner_;
};

TEST_F(PopupTest, GrowsInFivePixelStepsStaysAndShrinksAway) {
  // 175 is reached in 35 steps of 5 pixels. 173 is not a multiple of 5, so the popup stops after
  // 34 steps at 170, the last height that fits.
  const struct {
    std::uint32_t height;
    size_t steps;
    int shown;
  } cases[] = {{175, 35, 175}, {173, 34, 170}};
  std::uint16_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const std::vector<HWND> before = Popups();
    ASSERT_TRUE(ShowServicePopup(Request(++id, false, {}, 300, c.height, 1), owner_.get()));
    HWND popup = NewPopup(before);
    ASSERT_TRUE(popup);
    const RECT area = WorkArea();
    // The popup starts with no height and its top on the lower edge of the work area. While it
    // grows, the top rises and the bottom stays on that edge.
    EXPECT_EQ(HeightOf(popup), 0);
    EXPECT_EQ(WindowRect(popup).top, area.bottom);

    const std::vector<int> heights = GrowByTimer(popup);
    ASSERT_EQ(heights.size(), c.steps);
    for (size_t i = 0; i < heights.size(); ++i) ASSERT_EQ(heights[i], static_cast<int>(5 * (i + 1)));
    EXPECT_EQ(HeightOf(popup), c.shown);
    EXPECT_EQ(WindowRect(popup).bottom, area.bottom);
    EXPECT_EQ(WindowSize(popup).cx, 300);

    // The stay (1 second) and the way out run on the popup's own timers.
    std::vector<int> out;
    const bool gone = PumpUntil(
        [&] {
          // Asked first, because a window that is gone has no height to read.
          if (!::IsWindow(popup)) return true;
          // A height is noted only when it differs from the last one. The whole stay at full
          // height therefore takes one entry, and the rest are the steps on the way out.
          if (out.empty() || out.back() != HeightOf(popup)) out.push_back(HeightOf(popup));
          return false;
        },
        15000);
    ASSERT_TRUE(gone) << "still there with height " << HeightOf(popup);
    // Read from the back the heights must rise, so in order of time they never grow again.
    EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend())) << "it only shrinks";
    EXPECT_GE(out.size(), 3u) << "seen on its way out";
    EXPECT_LE(out.front(), c.shown);
  }
}

// In contrast to the test before, no timer message is sent by hand here, so the slide-in also
// depends on the timers the popup sets for itself.
TEST_F(PopupTest, ItsTimersAloneBringItInAndTakeItAway) {
  const std::vector<HWND> before = Popups();
  ASSERT_TRUE(ShowServicePopup(Request(120, false, {}, 240, 50, 1), owner_.get()));
  HWND popup = NewPopup(before);
  ASSERT_TRUE(popup);
  // The window no longer exists when the wait ends, so its peak is kept outside. A peak of exactly
  // 50 shows that it grew fully and never went beyond the requested height.
  int highest = 0;
  const bool gone = PumpUntil(
      [&] {
        if (!::IsWindow(popup)) return true;
        highest = std::max(highest, HeightOf(popup));
        return false;
      },
      20000);
  EXPECT_TRUE(gone);
  EXPECT_EQ(highest, 50);
}

// Sets the work area for the life of the object.
class ScopedWorkArea {
 public:
  // saved_ is filled in the initialiser list, before the body changes the work area, so the
  // destructor has the former rectangle to put back.
  explicit ScopedWorkArea(RECT area) : saved_(WorkArea()) {
    RECT wanted = area;
    ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &wanted, 0);
    // The area is read back, so set() is true only if the system took exactly the wanted
    // rectangle.
    const RECT now = WorkArea();
    set_ = ::EqualRect(&area, &now);
  }
  // Runs on every way out of the loop body, including GTEST_SKIP and a failed ASSERT, which both
  // return from the test.
  ~ScopedWorkArea() { ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved_, 0); }
  bool set() const { return set_; }

 private:
  RECT saved_;
  bool set_ = false;
};

TEST_F(PopupTest, SitsAtTheBottomRightCornerOfTheWorkAreaWhereverTheTaskbarIs) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  // Each area leaves a strip for a taskbar on one side of the primary screen, 40 pixels high or 64
  // wide.
  const struct {
    const char* taskbar;
    RECT area;
  } cases[] = {
      {"bottom", {0, 0, width, height - 40}},
      {"top", {0, 40, width, height}},
      {"left", {64, 0, width, height}},
      {"right", {0, 0, width - 64, height}},
  };
  std::uint16_t id = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taskbar);
    ScopedWorkArea area(c.area);
    if (!area.set()) GTEST_SKIP() << "the work area cannot be set here (SPI_SETWORKAREA)";
    const std::vector<HWND> before = Popups();
    ASSERT_TRUE(ShowServicePopup(Request(++id, false), owner_.get()));
    HWND popup = NewPopup(before);
    ASSERT_TRUE(popup);
    GrowByTimer(popup);
    const RECT rect = WindowRect(popup);
    // On a 1920 x 1080 screen with the strip at the right, the area ends at 1856, so the popup has
    // to span 1556 to 1856 across and 905 to 1080 down.
    EXPECT_EQ(rect.right, c.area.right);
    EXPECT_EQ(rect.bottom, c.area.bottom);
    EXPECT_EQ(rect.left, c.area.right - 300);
    EXPECT_EQ(rect.top, c.area.bottom - 175);
    ::SendMessageW(popup, WM_RBUTTONUP, 0, 0);
  }
}

TEST_F(PopupTest, AServicePopupWithTheSkipFlagWaitsUntilTheOneWithItsIdHasGone) {
  ASSERT_TRUE(ShowServicePopup(Request(7, true), owner_.get()));
  ASSERT_EQ(Popups().size(), 1u);
  HWND first = Popups()[0];
  // The id is held while its popup exists, and 0 stands for no popup; the check after the close
  // relies on that.
  EXPECT_EQ(CurrentServicePopupId(), 7);

  EXPECT_FALSE(ShowServicePopup(Request(7, true), owner_.get())) << "dropped while the first is there";
  EXPECT_EQ(Popups().size(), 1u);

  // A new popup has no height, so it has to be grown before a mouse click can land on it.
  GrowByTimer(first);
  ClickRightAt(WindowCentre(first));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(first); }, 5000));
  EXPECT_EQ(CurrentServicePopupId(), 0);

  EXPECT_TRUE(ShowServicePopup(Request(7, true), owner_.get())) << "shown once the first has gone";
  EXPECT_EQ(Popups().size(), 1u);
  // The flag of the new request decides, not that of the popup already showing, so two popups with
  // the same id can be open together.
  EXPECT_TRUE(ShowServicePopup(Request(7, false), owner_.get())) << "without the flag it shows anyway";
  EXPECT_EQ(Popups().size(), 2u);
}

TEST_F(PopupTest, AServicePopupThatCouldNotBeShownDoesNotHoldBackItsId) {
  // Creating a window and destroying it at once gives a handle that no longer names a window.
  HWND gone = ::CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ::DestroyWindow(gone);
  EXPECT_FALSE(ShowServicePopup(Request(9, true), gone)) << "its owner window no longer exists";
  EXPECT_TRUE(Popups().empty());
  // This request carries the skip flag, so it would be dropped if the failed attempt before had
  // kept id 9.
  EXPECT_TRUE(ShowServicePopup(Request(9, true), owner_.get()));
  EXPECT_EQ(Popups().size(), 1u);
}

TEST_F(PopupTest, ARightClickClosesWithoutOpeningTheLinkAndALeftClickOpensItOnce) {
  StubBrowser browser;
  ASSERT_TRUE(browser.installed());

  ASSERT_TRUE(ShowServicePopup(Request(30, false, "https://right.example.test/offer"), owner_.get()));
  HWND right = Popups().at(0);
  GrowByTimer(right);
  ClickRightAt(WindowCentre(right));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(right); }, 5000));

  // The first popup has closed by now, so the new one is the only entry and at(0) finds it.
  ASSERT_TRUE(ShowServicePopup(Request(31, false, "https://left.example.test/details?id=31"), owner_.get()));
  HWND left = Popups().at(0);
  GrowByTimer(left);
  ClickLeftAt(WindowCentre(left));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(left); }, 5000));

  // Waiting for one link alone would miss a second one that arrives later. LinksOpened therefore
  // also waits until no stub browser runs, and the exact list then rules out both the
  // right-clicked link and a double opening.
  browser.WaitForLinks(1);
  EXPECT_THAT(LinksOpened(browser), testing::ElementsAre("https://left.example.test/details?id=31"));
}

TEST_F(PopupTest, ALinkThatIsNotAWebPageIsLoggedAndNotOpened) {
  StubBrowser browser;
  ASSERT_TRUE(browser.installed());
  LogCapture log;
  // A program name, a file address, a script address and a network path: none of them starts with
  // http or https, and each has to be refused.
  const std::string links[] = {"calc.exe", "file:///C:/windows/system32/notepad.exe", "javascript:alert(1)",
                               "\\\\server\\share\\setup.exe"};
  std::uint16_t id = 40;
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(ShowServicePopup(Request(++id, false, link), owner_.get()));
    HWND popup = Popups().at(0);
    GrowByTimer(popup);
    ClickLeftAt(WindowCentre(popup));
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(popup); }, 5000));
  }
  EXPECT_TRUE(LinksOpened(browser).empty());
  std::vector<std::string> expected;
  // One line is expected for each link, in the order of the clicks and with the link's text
  // unchanged.
  for (const std::string& link : links) expected.push_back("CTNotification: link not opened, not a web page: " + link);
  EXPECT_EQ(log.Messages("link not opened"), expected);
}

// The popup's painted text: white pixels by area of the client rectangle.
struct TextPlacement {
  int above = 0;   // rows above the top margin
  int inside = 0;  // inside the text rectangle
  int beside = 0;  // in the side margins
};

TextPlacement WhereTheTextIs(HWND popup, int top, int side) {
  const SIZE size = WindowSize(popup);
  TextPlacement placement;
  placement.above = CountPixels(popup, {0, 0, size.cx, top}, kWhite, 30);
  // With top 100 and side 25, a 300 x 175 popup has its text rectangle from x 25 to 275 and y 100
  // to 175. The strips beside it begin below the top margin, so no pixel is counted twice.
  placement.inside = CountPixels(popup, {side, top, size.cx - side, size.cy}, kWhite, 30);
  placement.beside = CountPixels(popup, {0, top, side, size.cy}, kWhite, 30) +
                     CountPixels(popup, {size.cx - side, top, size.cx, size.cy}, kWhite, 30);
  return placement;
}

TEST_F(PopupTest, TheNoticeShowsItsStringBelowTheBrandMarkTitledWithTheProductName) {
  const struct {
    const wchar_t* library;
    const wchar_t* screenshot;
  } cases[] = {
      {L"resources\\en-US\\Uitext.dll.mui", L"popup_notice_en-US"},
      {L"resources\\de-DE\\Uitext.dll.mui", L"popup_notice_de-DE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.library));
    // Loaded as data only: the strings can be read, but no code of the library runs. The module
    // serves as the source of strings until it is freed at the end of the pass.
    SetResourceModule(::LoadLibraryExW((BinDir() + c.library).c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(GetResourceModule());
    // An id without a string must be refused and must not leave an empty popup behind.
    EXPECT_FALSE(ShowStringNotice(9999, owner_.get())) << "no such string";
    EXPECT_TRUE(Popups().empty());

    ASSERT_TRUE(ShowStringNotice(IDS_NOTICE_INSTALLED, owner_.get()));
    HWND notice = Popups().at(0);
    EXPECT_EQ(TextOf(notice), GetBrandName());
    GrowByTimer(notice);
    EXPECT_EQ(WindowSize(notice).cx, 300);
    EXPECT_EQ(WindowSize(notice).cy, 175);
    ::UpdateWindow(notice);
    PumpFor(100);
    EXPECT_TRUE(SaveScreenshot(notice, c.screenshot));

    // The count above the margin is not judged here, because the brand mark lies in that band; its
    // mint colour is counted separately below.
    const TextPlacement text = WhereTheTextIs(notice, 100, 25);
    EXPECT_GT(text.inside, 200) << "the notice's text";
    EXPECT_EQ(text.beside, 0);
    EXPECT_GT(CountPixels(notice, {0, 0, 300, 100}, RGB(52, 199, 155), 40), 50) << "the mint brand mark on top";

    ClickLeftAt(WindowCentre(notice));
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(notice); }, 5000)) << "a click closes it";
    // Frees this language before the next pass sets its own module.
    FreeResourceModule();
  }
}

TEST_F(PopupTest, EveryNoticeFitsItsTextAreaInEveryLanguage) {
  // The text area of a notice: 250 x 75 pixels (300 x 175 less the margins),
  // in the popups' font.
  HDC dc = ::GetDC(owner_.get());
  const unique_gdi<HFONT> font(CreateSkinFont(10, FW_BOLD, ::GetDeviceCaps(dc, LOGPIXELSY)));
  HGDIOBJ old = ::SelectObject(dc, font.get());
  for (const wchar_t* library : {L"resources\\en-US\\Uitext.dll.mui", L"resources\\de-DE\\Uitext.dll.mui"}) {
    const unique_hmodule module(::LoadLibraryExW((BinDir() + library).c_str(), nullptr,
                                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module);
    for (UINT id : {IDS_NOTICE_INSTALLED, IDS_NOTICE_UPDATED, IDS_NOTICE_SETTINGS_CHANGED}) {
      wchar_t notice[1024] = L"";
      ASSERT_GT(::LoadStringW(module.get(), id, notice, 1024), 0);
      // DT_CALCRECT draws nothing: it wraps the text at the given width of 250 and writes the
      // height needed into bottom. A single word wider than 250 cannot be wrapped and widens right
      // instead, which is why both edges are checked.
      RECT area{0, 0, 250, 0};
      ::DrawTextW(dc, notice, -1, &area, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
      EXPECT_LE(area.bottom, 75) << Utf8(library) << " " << id << ": " << Utf8(notice);
      EXPECT_LE(area.right, 250) << Utf8(library) << " " << id;
    }
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(owner_.get(), dc);
}

TEST_F(PopupTest, WithoutItsPictureAPopupShowsItsTextOnAPlainDarkBackground) {
  TempDir empty;
  // Takes the place of the fixture's environment for this test and points to an empty folder, so
  // no background picture can be found. It is declared after the folder and so is destroyed before
  // it.
  SkinEnvironment noImages(empty.path());
  ASSERT_TRUE(ShowServicePopup(Request(50, false), owner_.get()));
  HWND popup = Popups().at(0);
  GrowByTimer(popup);
  ::UpdateWindow(popup);
  PumpFor(100);
  EXPECT_TRUE(SaveScreenshot(popup, L"popup_without_picture"));

  // Two opposite corners have to match without any tolerance, so the fill has the same colour at
  // both ends.
  EXPECT_PRED3(ColourNear, PixelAt(popup, 2, 2), RGB(27, 33, 48), 0);
  EXPECT_PRED3(ColourNear, PixelAt(popup, 297, 172), RGB(27, 33, 48), 0);
  // The margins are those of a picture of the popup's own size: 25 pixels at
  // the sides, 100 at the top.
  const TextPlacement text = WhereTheTextIs(popup, 100, 25);
  EXPECT_GT(text.inside, 200);
  EXPECT_EQ(text.above, 0);
  EXPECT_EQ(text.beside, 0);
}

TEST_F(PopupTest, EveryPopupHasAWindowClassOfItsOwnThatGoesWithIt) {
  ASSERT_TRUE(ShowServicePopup(Request(60, false), owner_.get()));
  ASSERT_TRUE(ShowServicePopup(Request(61, false), owner_.get()));
  const std::vector<HWND> both = Popups();
  ASSERT_EQ(both.size(), 2u) << "two popups shown within the same tick";
  const std::wstring first = ClassOf(both[0]);
  const std::wstring second = ClassOf(both[1]);
  // Windows refuses to unregister a class while a window of it exists. With a shared name, one
  // popup could not remove its class as long as the other was open.
  EXPECT_NE(first, second);
  EXPECT_THAT(Utf8(first), testing::MatchesRegex("Tolvane_Tray_Notification_-?\\d+"));

  for (HWND popup : both) ::SendMessageW(popup, WM_RBUTTONUP, 0, 0);
  ASSERT_TRUE(ShowServicePopup(Request(62, false), owner_.get()));  // tidies up what could not go at once
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  // The lookup fails for a name that is no longer registered, which is how the test sees that both
  // classes have gone.
  EXPECT_FALSE(::GetClassInfoExW(::GetModuleHandleW(nullptr), first.c_str(), &info));
  EXPECT_FALSE(::GetClassInfoExW(::GetModuleHandleW(nullptr), second.c_str(), &info));
}

}  // namespace
