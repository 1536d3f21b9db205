// The restart-or-shutdown countdown (message 48) and the upgrade prompt
// (message 39) in this process: what they show in each language, how they
// end (buttons at once, the countdown after a little more than 60 seconds,
// Escape and the close command not at all), a second request while one is
// open, and the shutdown privilege. The test's clock drives the countdown;
// the session is never ended: a recorder takes ExitWindowsEx's place.
#include "common/brand_info.h"
#include "common/install_locations.h"
#include "common/outside/uitext.h"
#include "common/resource_module.h"
#include "tests/support/win_test_support.h"
#include "tests/tray_dialogs/dialog_test_support.h"
#include "tray/ui/auto_upgrade_dlg.h"
#include "tray/ui/shutdown_or_restart_dlg.h"
#include "tray/ui/system_shutdown.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace engb;
using namespace engb::test;
using namespace engb::test::dialogs;
using namespace engb::test::ui;
using namespace engb::tray::ui;

namespace {

// The tests work with differences from this value, such as kStart + 61; the value itself does not
// matter to them.
constexpr std::int64_t kStart = 1714557600;

// What ExitWindowsEx was asked to do.
struct ExitCall {
  UINT flags;
  DWORD reason;
  // Lets the tests compare whole vectors of calls, so one call too many fails as surely as a wrong
  // flag.
  bool operator==(const ExitCall& other) const { return flags == other.flags && reason == other.reason; }
};
// Guards g_exitCalls, which the dialog's side writes and the tests read, possibly on different
// threads. Each access below takes it.
std::mutex g_exitLock;
std::vector<ExitCall> g_exitCalls;

// Has the signature of ExitWindowsEx so it can be passed in its place. TRUE tells the caller the
// request was accepted, though nothing ends.
BOOL WINAPI RecordExitWindows(UINT flags, DWORD reason) {
  std::lock_guard<std::mutex> guard(g_exitLock);
  g_exitCalls.push_back({flags, reason});
  return TRUE;
}

// Returns a copy made under the lock, so the caller can compare it without holding the lock.
std::vector<ExitCall> ExitCalls() {
  std::lock_guard<std::mutex> guard(g_exitLock);
  return g_exitCalls;
}

void ClearExitCalls() {
  std::lock_guard<std::mutex> guard(g_exitLock);
  g_exitCalls.clear();
}

// The prompt as it must read: the string with the product name and 60 in
// place of its inserts.
std::wstring ExpectedPrompt(const ResourceLanguage& resources, UINT id) {
  // The name is put in first and the seconds are then searched in the changed text. Just the first
  // place of each insert is replaced, and a string that lacks one stays as it is, which is why a
  // test also looks for " 60 " in the prompt.
  std::wstring text = resources.Text(id);
  const std::wstring name = L"[9737]1";
  const std::wstring seconds = L"[9737]2!d!";
  if (const size_t at = text.find(name); at != std::wstring::npos) text.replace(at, name.size(), GetBrandName());
  if (const size_t at = text.find(seconds); at != std::wstring::npos) text.replace(at, seconds.size(), L"60");
  return text;
}

// GetIconInfo hands out copies of the icon's bitmaps that the caller must delete, hence the two
// DeleteObject calls after measuring. A black-and-white icon has no colour bitmap, so its mask is
// measured instead. No icon gives 0 by 0, which fails the size checks.
SIZE IconSize(HICON icon) {
  ICONINFO info{};
  if (!icon || !::GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bitmap{};
  ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  return {bitmap.bmWidth, bitmap.bmHeight};
}

// What a countdown dialog showed.
struct Shown {
  std::wstring caption, prompt, seconds;
  bool promptFits = false;
  int iconPixels = 0;
  SIZE bigIcon{}, smallIcon{};
};

// Reads from the open dialog, so it has to run inside a driver's callback. The icon handles still
// belong to the dialog; they are measured and not destroyed.
Shown Read(HWND dialog) {
  Shown shown;
  shown.caption = TextOf(dialog);
  shown.prompt = ControlText(dialog, IDC_COUNTDOWN_MESSAGE);
  shown.seconds = ControlText(dialog, IDC_COUNTDOWN_SECONDS);
  shown.promptFits = TextFits(::GetDlgItem(dialog, IDC_COUNTDOWN_MESSAGE), true);
  shown.iconPixels = DrawnPixels(::GetDlgItem(dialog, IDC_COUNTDOWN_ICON));
  shown.bigIcon = IconSize(reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0)));
  shown.smallIcon = IconSize(reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0)));
  return shown;
}

// The text changes at a tick of the dialog's timer and not when the test sets the clock, so it is
// polled for up to 5 seconds. Gives false if the text never matched.
bool WaitForSeconds(HWND dialog, const std::wstring& seconds) {
  return WaitUntil([&] { return ControlText(dialog, IDC_COUNTDOWN_SECONDS) == seconds; }, 5000);
}

// Holds the mouse away from the dialogs so that buttons show their normal
// face in screenshots.
void MouseAside(HWND dialog) { MoveMouseTo({WindowRect(dialog).right + 40, WindowRect(dialog).top}); }

class CountdownTest : public testing::Test {
 protected:
  // The record of calls is global and would otherwise carry over from one test to the next.
  void SetUp() override { ClearExitCalls(); }

  // Points the product's icon setting at the test's own icon file for the length of a test. It is
  // declared first, so it is in place before the window exists and removed after it.
  ScopedHklmValue icon_{GetProductRegistryKey(), L"DesktopIconFile", BinDir() + L"tray_dialogs_test.ico"};
  MainWindowStandIn main_;
  TestClock clock_{kStart};
};

TEST_F(CountdownTest, TheRestartTextIsForExactlyTheRebootFlagAndTheShutdownTextForTheOthers) {
  // The comparison is with the exact flag: EWX_REBOOT alone selects the restart text, and both
  // other flags get the shutdown text. The power-off case would repeat the shutdown picture, so it
  // takes no screenshot.
  const struct {
    std::uint32_t flags;
    UINT text;
    const wchar_t* screenshot;
  } cases[] = {
      {EWX_REBOOT, IDS_RESTART_PROMPT, L"restart_prompt"},
      {EWX_SHUTDOWN, IDS_SHUTDOWN_PROMPT, L"shutdown_prompt"},
      {EWX_POWEROFF, IDS_SHUTDOWN_PROMPT, nullptr},
  };
  for (const Language& language : kLanguages) {
    ResourceLanguage resources(language);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << Utf8(language.name) << " flags " << c.flags);
      // SetUp runs once for the whole test, so each case clears the record itself; otherwise the
      // check for exactly one call would fail from the second case on.
      ClearExitCalls();
      Shown shown;
      ModalDriver driver(main_.get(), [&](HWND dialog) {
        MouseAside(dialog);
        shown = Read(dialog);
        if (c.screenshot) SaveScreenshot(dialog, std::wstring(c.screenshot) + L"_" + language.name);
        ClickLeftAt(ControlCentre(dialog, IDOK));
      });
      // Blocks until the dialog ends, and the click on OK in the callback ends it. The clock stays
      // at kStart throughout, so the countdown cannot be what caused the exit call.
      HandleRestartRequest(main_.get(), c.flags, RecordExitWindows, clock_.clock());
      ASSERT_TRUE(driver.ran());
      EXPECT_EQ(shown.caption, GetBrandName());
      EXPECT_EQ(shown.prompt, ExpectedPrompt(resources, c.text));
      // Makes sure the number really stands in the translated text, which the comparison above
      // would not show if the string had no insert for it.
      EXPECT_NE(shown.prompt.find(L" 60 "), std::wstring::npos);
      EXPECT_TRUE(shown.promptFits) << "the whole prompt shows";
      EXPECT_EQ(shown.seconds, L"60");
      // Counts what was drawn in the icon control, since an icon that failed to load would leave
      // the control there but empty.
      EXPECT_GT(shown.iconPixels, 100) << "the product's icon";
      EXPECT_EQ(shown.bigIcon.cx, 32);
      EXPECT_EQ(shown.smallIcon.cx, 16);
      EXPECT_EQ(ExitCalls(), (std::vector<ExitCall>{{c.flags, 0}})) << "the button restarts at once";
    }
  }
}

TEST_F(CountdownTest, TheUpgradePromptAsksWithTheProductNameInEachLanguage) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(Utf8(language.name));
    ResourceLanguage resources(language);
    Shown shown;
    ModalDriver driver(main_.get(), [&](HWND dialog) {
      MouseAside(dialog);
      shown = Read(dialog);
      SaveScreenshot(dialog, std::wstring(L"upgrade_prompt_") + language.name);
      ClickLeftAt(ControlCentre(dialog, IDNO));
    });
    // No ends the prompt, and the handler reports it as false. The clock does not move, so this
    // cannot be the countdown's answer, which would be true.
    EXPECT_FALSE(HandleUpgradeRequest(main_.get(), clock_.clock()));
    ASSERT_TRUE(driver.ran());
    EXPECT_EQ(shown.caption, GetBrandName());
    EXPECT_EQ(shown.prompt, ExpectedPrompt(resources, IDS_UPGRADE_PROMPT));
    EXPECT_TRUE(shown.promptFits);
    EXPECT_EQ(shown.seconds, L"60");
    EXPECT_GT(shown.iconPixels, 100);
  }
}

// A countdown dialog of either kind, run directly for its result.
enum class Kind { Restart, Upgrade };

// Goes around the request handlers to get the dialog's own result, the id of the command that
// ended it. No exit function is involved, so the restart dialog can run without anything being
// recorded.
INT_PTR RunDialog(Kind kind, HWND owner, TestClock& clock) {
  if (kind == Kind::Restart) {
    CShutdownOrRestartDlg dialog(::engb::GetResourceModule(), 0, EWX_REBOOT, clock.clock());
    return dialog.Run(IDD_RESTART_PROMPT, owner);
  }
  CAutoUpgradeDlg dialog(::engb::GetResourceModule(), 0, clock.clock());
  return dialog.Run(IDD_UPGRADE_PROMPT, owner);
}

TEST_F(CountdownTest, ButtonsOneSixAndSevenEndItAtOnceEscapeAndTheCloseCommandDoNot) {
  ResourceLanguage resources(kEnglish);
  // Each dialog is also sent the ids that do not fit its own kind: a restart prompt ends on Yes
  // and No, an upgrade prompt on OK.
  const struct {
    Kind kind;
    WORD command;
    bool click;  // a mouse click on the button, else the command is posted
  } cases[] = {
      {Kind::Restart, IDOK, true},   {Kind::Restart, IDYES, false}, {Kind::Restart, IDNO, false},
      {Kind::Upgrade, IDYES, true},  {Kind::Upgrade, IDNO, true},   {Kind::Upgrade, IDOK, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.kind == Kind::Restart ? "restart " : "upgrade ") << c.command);
    bool stillOpen = false;
    ModalDriver driver(main_.get(), [&](HWND dialog) {
      ::SetForegroundWindow(dialog);
      // Three ways to cancel are tried in turn: the key, the system menu's close command and a
      // plain IDCANCEL. The pause afterwards gives the dialog time to handle them before it is
      // looked at.
      PressKey(VK_ESCAPE);
      ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      ::Sleep(300);
      // Recorded here and checked after the dialog has returned. If one of the three had ended it,
      // the result below would differ from the expected id as well.
      stillOpen = ::IsWindowVisible(dialog) != FALSE;
      if (c.click) {
        ClickLeftAt(ControlCentre(dialog, c.command));
      } else {
        ::PostMessageW(dialog, WM_COMMAND, c.command, 0);
      }
    });
    // The dialog must return the same id it was sent, 1, 6 or 7, and not reduce it to yes or no.
    EXPECT_EQ(RunDialog(c.kind, main_.get(), clock_), c.command);
    ASSERT_TRUE(driver.ran());
    EXPECT_TRUE(stillOpen) << "Escape and the close command do not end it";
  }
}

TEST_F(CountdownTest, LeftAloneItEndsOnceMoreThanSixtySecondsHavePassed) {
  ResourceLanguage resources(kEnglish);
  const struct {
    Kind kind;
    INT_PTR result;
  } cases[] = {{Kind::Restart, IDOK}, {Kind::Upgrade, IDYES}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind == Kind::Restart ? "restart" : "upgrade");
    // The first case leaves the clock at 61 seconds; without the reset the second dialog would not
    // see the steps from kStart.
    clock_.Set(kStart);
    // Declared outside the block so that these outlive the driver whose callback writes to them.
    std::vector<std::wstring> shownSeconds;
    bool openAtSixty = false;
    INT_PTR result = 0;
    std::int64_t endedAt = 0;
    {
      ModalDriver driver(main_.get(), [&](HWND dialog) {
        // The dialog's own timer refreshes the seconds left as the clock moves.
        for (const int elapsed : {0, 2, 31, 59, 60}) {
          clock_.Set(kStart + elapsed);
          const std::wstring expected = std::to_wstring(60 - elapsed);
          // Only a value that really appeared is recorded, so a missed one leaves the list short
          // and shows in the comparison. The steps 0, 2, 31, 59 and 60 give 60, 58, 29, 1 and 0.
          if (WaitForSeconds(dialog, expected)) shownSeconds.push_back(expected);
        }
        ::Sleep(2500);  // one more tick at 60 seconds
        // At exactly 60 seconds the display reads 0, yet the dialog must still be open.
        openAtSixty = ::IsWindowVisible(dialog) != FALSE;
        // One second more passes the limit, and the next tick ends the dialog without a button.
        clock_.Set(kStart + 61);
      });
      result = RunDialog(c.kind, main_.get(), clock_);
      // Read right after the dialog returns: kStart + 61 shows that it did not end at one of the
      // earlier steps.
      endedAt = clock_.now();
      ASSERT_TRUE(driver.ran());
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(shownSeconds, (std::vector<std::wstring>{L"60", L"58", L"29", L"1", L"0"}));
    EXPECT_TRUE(openAtSixty) << "60 seconds are not yet more than 60";
    EXPECT_EQ(endedAt, kStart + 61) << "61 seconds end it";
  }
}

TEST_F(CountdownTest, UnansweredTheRestartHappensAndTheUpgradeIsAccepted) {
  ResourceLanguage resources(kEnglish);
  // Jumps past the limit in one step. The dialog must compare the time passed with 60 and not wait
  // for a particular second, since 61 to 74 are never seen.
  const auto endByClock = [&](HWND) { clock_.Set(kStart + 75); };
  clock_.Set(kStart);
  {
    ModalDriver driver(main_.get(), endByClock);
    HandleRestartRequest(main_.get(), EWX_POWEROFF, RecordExitWindows, clock_.clock());
    ASSERT_TRUE(driver.ran());
  }
  // The countdown running out has the same effect as the button: one call with the flags of the
  // request.
  EXPECT_EQ(ExitCalls(), (std::vector<ExitCall>{{EWX_POWEROFF, 0}}));
  clock_.Set(kStart);
  {
    ModalDriver driver(main_.get(), endByClock);
    EXPECT_TRUE(HandleUpgradeRequest(main_.get(), clock_.clock()));
    ASSERT_TRUE(driver.ran());
  }
}

TEST_F(CountdownTest, ASecondRequestDuringTheCountdownIsDroppedAndDoesNotRestartIt) {
  ResourceLanguage resources(kEnglish);
  bool secondReturned = false;
  size_t dialogsDuringSecond = 0;
  bool stillThirtyAfter = false;
  std::int64_t endedAt = 0;
  {
    ModalDriver driver(main_.get(), [&](HWND dialog) {
      // Half the time is used up before the second request comes, so that a restarted countdown
      // could be told from one that went on.
      clock_.Set(kStart + 30);
      WaitForSeconds(dialog, L"30");
      // Runs on the owner window's thread while the first dialog is open. The flag differs from
      // the first request's, so the record would show which of them was carried out.
      main_.RunOnItsThread([&] {
        HandleRestartRequest(main_.get(), EWX_SHUTDOWN, RecordExitWindows, clock_.clock());
        secondReturned = true;
        dialogsDuringSecond = OwnedDialogs(main_.get()).size();
      });
      ::Sleep(2500);
      // Had the second request started the countdown again, the display would be back at 60 by
      // now.
      stillThirtyAfter = ControlText(dialog, IDC_COUNTDOWN_SECONDS) == L"30";
      // The first countdown ends here. One restarted at 30 would have run for just 31 seconds and
      // would stay open.
      clock_.Set(kStart + 61);
    });
    HandleRestartRequest(main_.get(), EWX_REBOOT, RecordExitWindows, clock_.clock());
    endedAt = clock_.now();
    ASSERT_TRUE(driver.ran());
  }
  EXPECT_TRUE(secondReturned);
  EXPECT_EQ(dialogsDuringSecond, 1u) << "no second dialog";
  EXPECT_TRUE(stillThirtyAfter) << "the countdown went on from where it was";
  EXPECT_EQ(endedAt, kStart + 61) << "and ended 61 seconds after the first request";
  EXPECT_EQ(ExitCalls(), (std::vector<ExitCall>{{EWX_REBOOT, 0}})) << "only the first request acts";

  // The same for the upgrade prompt: the second request answers nothing.
  clock_.Set(kStart);
  // Starts as true so that the false expected below can come only from the second call.
  bool secondUpgradeAccepted = true;
  {
    ModalDriver upgrade(main_.get(), [&](HWND dialog) {
      main_.RunOnItsThread([&] { secondUpgradeAccepted = HandleUpgradeRequest(main_.get(), clock_.clock()); });
      dialogsDuringSecond = OwnedDialogs(main_.get()).size();
      // The first prompt is accepted while the second call returns false, so the dropped request
      // does not pick up the first one's answer.
      ClickLeftAt(ControlCentre(dialog, IDYES));
    });
    EXPECT_TRUE(HandleUpgradeRequest(main_.get(), clock_.clock()));
    ASSERT_TRUE(upgrade.ran());
  }
  EXPECT_FALSE(secondUpgradeAccepted);
  EXPECT_EQ(dialogsDuringSecond, 1u);
}

// Asks whether the privilege is enabled in the process token, not merely held: a token can hold it
// in a disabled state. A failing call along the way counts as not enabled.
bool ShutdownPrivilegeEnabled() {
  unique_handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  LUID shutdown{};
  if (!::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &shutdown)) return false;
  PRIVILEGE_SET set{};
  set.PrivilegeCount = 1;
  set.Privilege[0].Luid = shutdown;
  BOOL enabled = FALSE;
  return ::PrivilegeCheck(token.get(), &set, &enabled) && enabled;
}

// Uses no fixture, so it clears the record itself. EWX_FORCE is added to show that combined flags
// reach the exit function unchanged.
TEST(SystemShutdown, EnablesTheShutdownPrivilegeThenEndsTheSessionWithTheFlagsAndReasonZero) {
  ClearExitCalls();
  RestartOrShutdown(EWX_REBOOT | EWX_FORCE, RecordExitWindows);
  // Skips only when no call was recorded and the privilege is off. A call made without the
  // privilege, or the privilege enabled without a call, goes on to fail in the checks below.
  if (ExitCalls().empty() && !ShutdownPrivilegeEnabled()) {
    GTEST_SKIP() << "this process's token cannot enable SeShutdownPrivilege here";
  }
  EXPECT_TRUE(ShutdownPrivilegeEnabled());
  EXPECT_EQ(ExitCalls(), (std::vector<ExitCall>{{EWX_REBOOT | EWX_FORCE, 0}}));
}

}  // namespace
