// The remote-access consent dialog as the user sees it: the request, the
// administrator's text and the countdown in each language, every way of
// answering it, and the countdown run by its timer with the dialog's clock
// set by the test.
#include "tray/remote/remote_consent_dlg.h"

#include "common/brand_info.h"
#include "common/outside/uitext.h"
#include "tests/support/policy_database.h"
#include "tests/tray_ui/ui_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engb::test {
namespace {

using namespace engb::test::ui;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A fixed arrival time in seconds. The test clocks return values relative to it, so the seconds
// left do not depend on when the test runs.
constexpr std::int64_t kArrival = 1714557600;
constexpr wchar_t kRequester[] = L"Jane Doe (helpdesk)";
constexpr char kAdminText[] = "Please call the service desk on 555-0100 before you allow it.";

// An empty text leaves the "text" member out altogether. The text is inserted without escaping, so
// it must not contain quotes or backslashes.
std::string RemoteControlPolicy(int seconds, const std::string& text) {
  const std::string textMember = text.empty() ? "" : R"("text": ")" + text + R"(", )";
  return R"({"remote_control": {)" + textMember + R"("time_limit_seconds": )" + std::to_string(seconds) + "}}";
}

// A copy of what the dialog showed, taken while it was open. The windows are gone once DoModal
// returns, so the checks work on this copy.
struct Shown {
  std::wstring title, heading, message, seconds, secondsLabel, secondsUnit, allow, decline;
  bool closeImage = false, flatButtons = false;
  FontInfo headingFont, messageFont, secondsFont;
  int headingPixels = 0, textPixels = 0;
  std::vector<std::wstring> layoutFaults;
};

Shown ReadDialog(HWND dialog) {
  Shown shown;
  const auto text = [dialog](int id) { return TextOf(::GetDlgItem(dialog, id)); };
  shown.title = TextOf(dialog);
  shown.heading = text(IDC_CONSENT_HEADING);
  shown.message = text(IDC_CONSENT_MESSAGE);
  shown.seconds = text(IDC_CONSENT_SECONDS);
  shown.secondsLabel = text(IDC_CONSENT_SECONDS_LABEL);
  shown.secondsUnit = text(IDC_CONSENT_SECONDS_UNIT);
  shown.allow = text(IDC_CONSENT_ALLOW);
  shown.decline = text(IDC_CONSENT_DECLINE);
  // BM_GETIMAGE returns the handle of the button's bitmap, or 0 when none is set.
  shown.closeImage = ::SendMessageW(::GetDlgItem(dialog, IDC_SKIN_CLOSE), BM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
  shown.flatButtons = ::GetWindowLongPtrW(::GetDlgItem(dialog, IDC_CONSENT_ALLOW), GWLP_USERDATA) != 0 &&
                      ::GetWindowLongPtrW(::GetDlgItem(dialog, IDC_CONSENT_DECLINE), GWLP_USERDATA) != 0;
  shown.headingFont = FontOf(::GetDlgItem(dialog, IDC_CONSENT_HEADING));
  shown.messageFont = FontOf(::GetDlgItem(dialog, IDC_CONSENT_MESSAGE));
  shown.secondsFont = FontOf(::GetDlgItem(dialog, IDC_CONSENT_SECONDS));
  // The expected font heights, 16 points for the heading and 10 for the other text, are converted
  // with the dialog's own handle while it still exists.
  shown.headingPixels = PointsToPixels(dialog, 16);
  shown.textPixels = PointsToPixels(dialog, 10);
  shown.layoutFaults = LayoutFaults(dialog);
  return shown;
}

// The consent dialog whose ticks the test counts: the clock moves on by
// secondsPerTick with every tick, and the seconds shown after each tick
// are recorded.
class CountingConsentDlg : public CRemoteITUserConsentDlg {
 public:
  // The clock reads ticks and step through this, and both get their values only after the base
  // class is constructed. It must therefore not be called from the base constructor.
  CountingConsentDlg(std::int64_t secondsPerTick)
      : CRemoteITUserConsentDlg(kRequester, kArrival, [this] { return kArrival + ticks * step; }),
        step(secondsPerTick) {}

  // The tick is counted first, so that the base class already sees the later time. When it ends
  // the dialog, EndDialog hides the window, and the visibility check then keeps the last tick out
  // of the list.
  void OnTimer(HWND dialog) override {
    ++ticks;
    CRemoteITUserConsentDlg::OnTimer(dialog);
    if (::IsWindowVisible(dialog)) shownAfterTicks.push_back(TextOf(::GetDlgItem(dialog, IDC_CONSENT_SECONDS)));
  }

  std::int64_t step;
  int ticks = 0;
  std::vector<std::wstring> shownAfterTicks;
};

class ConsentDialogTest : public ::testing::Test {
 protected:
  SkinEnvironment images_;
  OwnerWindow owner_;
  PolicyDatabase policy_;
};

TEST_F(ConsentDialogTest, ShowsTheRequestTheAdministratorsTextAndTheSecondsLeftInEachLanguage) {
  // Loaded once for the three libraries; the administrator's text is the same in each language.
  ASSERT_TRUE(policy_.Load(RemoteControlPolicy(30, kAdminText)));
  const struct {
    const wchar_t* library;
    const wchar_t* screenshot;
    const wchar_t* seconds;  // the word in the message
  } cases[] = {
      {L"resources\\en-US\\Uitext.dll.mui", L"remote_consent_en-US", L"30 seconds"},
      {L"resources\\de-DE\\Uitext.dll.mui", L"remote_consent_de-DE", L"30 Sekunden"},
      {L"resources\\Uitext.dll", nullptr, L"30 seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.library));
    // The library has to stay loaded while the dialog uses its resources. It is declared before
    // the dialog, so it is released after it.
    const unique_hmodule module = OpenResourceLibrary(c.library);
    ASSERT_TRUE(module);
    Shown shown;
    // The driver must exist before DoModal, which does not return until the dialog has ended. Its
    // callback therefore has to answer the dialog itself, here with a click on the decline button
    // after everything has been read.
    ModalDriver driver(owner_.get(), [&](HWND dialog) {
      MoveMouseTo({WindowRect(dialog).right + 40, WindowRect(dialog).top});  // buttons in their normal face
      ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      ::Sleep(100);
      shown = ReadDialog(dialog);
      // The library without a language folder has no screenshot name, so no picture is saved for
      // it.
      if (c.screenshot != nullptr) SaveScreenshot(dialog, c.screenshot);
      ClickLeftAt(ControlCentre(dialog, IDC_CONSENT_DECLINE));
    });
    // Five seconds after the request arrived.
    CRemoteITUserConsentDlg dialog(kRequester, kArrival, [] { return kArrival + 5; });
    EXPECT_EQ(dialog.DoModal(module.get(), owner_.get()), engb::remote::kConsentDeclined);
    ASSERT_TRUE(driver.ran());
    EXPECT_EQ(dialog.timeLimit(), 30);

    EXPECT_EQ(shown.title, GetBrandName());
    EXPECT_THAT(shown.heading, Not(IsEmpty()));
    EXPECT_THAT(shown.message, HasSubstr(kRequester));
    // The message names the whole time limit of 30 seconds, whereas the countdown checked below
    // has already lost the 5 seconds since the arrival and shows 25.
    EXPECT_THAT(shown.message, HasSubstr(c.seconds));
    EXPECT_THAT(shown.message, HasSubstr(Wide(kAdminText)));
    // The administrator's text comes after the request in the message.
    EXPECT_LT(shown.message.find(kRequester), shown.message.find(Wide(kAdminText)));
    EXPECT_THAT(shown.message, Not(HasSubstr(L"%"))) << "every insert filled";
    EXPECT_EQ(shown.seconds, L"25");
    EXPECT_THAT(shown.secondsLabel, Not(IsEmpty()));
    EXPECT_THAT(shown.secondsUnit, Not(IsEmpty()));
    EXPECT_THAT(shown.allow, Not(IsEmpty()));
    EXPECT_THAT(shown.decline, Not(IsEmpty()));
    EXPECT_TRUE(shown.closeImage);
    EXPECT_TRUE(shown.flatButtons);

    EXPECT_EQ(shown.headingFont.face, L"ARIAL");
    EXPECT_EQ(shown.headingFont.weight, FW_BOLD);
    // Windows uses a negative font height for the height of the characters themselves, without the
    // internal leading.
    EXPECT_EQ(shown.headingFont.height, -shown.headingPixels);
    EXPECT_EQ(shown.messageFont.face, L"ARIAL");
    EXPECT_EQ(shown.messageFont.weight, FW_NORMAL);
    EXPECT_EQ(shown.messageFont.height, -shown.textPixels);
    EXPECT_EQ(shown.secondsFont.height, -shown.textPixels);
    EXPECT_THAT(shown.layoutFaults, IsEmpty());
  }
}

// The complete sentence is compared here, so a change to the wording of the English resource must
// be made in this test too. The limit is 45, not the 30 of the other tests, to show that the
// number comes from the policy.
TEST_F(ConsentDialogTest, TheEnglishMessageReadsWithItsThreeInserts) {
  ASSERT_TRUE(policy_.Load(RemoteControlPolicy(45, kAdminText)));
  const unique_hmodule module = OpenResourceLibrary(L"resources\\en-US\\Uitext.dll.mui");
  ASSERT_TRUE(module);
  std::wstring message;
  ModalDriver driver(owner_.get(), [&](HWND dialog) {
    message = TextOf(::GetDlgItem(dialog, IDC_CONSENT_MESSAGE));
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  CRemoteITUserConsentDlg dialog(kRequester, kArrival, [] { return kArrival; });
  dialog.DoModal(module.get(), owner_.get());
  ASSERT_TRUE(driver.ran());
  EXPECT_EQ(message,
            L"Jane Doe (helpdesk) asks for remote access to this computer. Do you want to allow the connection? "
            L"Without an answer within 45 seconds, access is not granted. Message from your administrator: " +
                Wide(kAdminText));
}

TEST_F(ConsentDialogTest, EachAnswerEndsItWithItsResult) {
  ASSERT_TRUE(policy_.Load(RemoteControlPolicy(60, kAdminText)));
  const unique_hmodule module = OpenResourceLibrary(L"resources\\en-US\\Uitext.dll.mui");
  ASSERT_TRUE(module);
  // Both helpers return a callback for the driver. A click needs the dialog to find the control,
  // while a key is sent without a window handle and reaches whatever has the focus.
  const auto click = [](int id) { return [id](HWND dialog) { ClickLeftAt(ControlCentre(dialog, id)); }; };
  const auto key = [](WORD vk) {
    return [vk](HWND) {
      SendKey(vk, true);
      SendKey(vk, false);
    };
  };
  const struct {
    const char* what;
    std::function<void(HWND)> answer;
    INT_PTR result;
  } cases[] = {
      {"the allow button", click(IDC_CONSENT_ALLOW), engb::remote::kConsentAccepted},
      {"the decline button", click(IDC_CONSENT_DECLINE), engb::remote::kConsentDeclined},
      {"the close button", click(IDC_SKIN_CLOSE), engb::remote::kConsentDeclined},
      {"Escape", key(VK_ESCAPE), engb::remote::kConsentDeclined},
      {"Enter, on the default button", key(VK_RETURN), engb::remote::kConsentDeclined},
      {"command 1", [](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDOK, 0); }, engb::remote::kConsentAccepted},
      {"command 2", [](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); },
       engb::remote::kConsentDeclined},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModalDriver driver(owner_.get(), c.answer);
    // No test clock is passed here, so the arrival is the current time; with the fixed time in the
    // past the 60 seconds would already be over.
    CRemoteITUserConsentDlg dialog(kRequester, SystemSeconds());
    EXPECT_EQ(dialog.DoModal(module.get(), owner_.get()), c.result);
    EXPECT_TRUE(driver.ran());
  }
}

// Nobody answers, so the dialog has to end by itself. The callback only waits for the window to
// disappear, for at most 20 seconds.
TEST_F(ConsentDialogTest, TheCountdownFollowsItsTimerAndAnUnansweredRequestEndsWith116) {
  ASSERT_TRUE(policy_.Load(RemoteControlPolicy(30, kAdminText)));
  const unique_hmodule module = OpenResourceLibrary(L"resources\\en-US\\Uitext.dll.mui");
  ASSERT_TRUE(module);
  std::wstring atStart;
  ModalDriver driver(owner_.get(), [&](HWND dialog) {
    atStart = TextOf(::GetDlgItem(dialog, IDC_CONSENT_SECONDS));
    WaitUntil([dialog] { return !::IsWindow(dialog); }, 20000);  // four ticks, no answer
  });
  // With a limit of 30, the ticks see 10, 20, 30 and 40 seconds gone. The first three leave 20, 10
  // and 0; the fourth is past the limit and ends the dialog.
  CountingConsentDlg dialog(10);  // ten seconds pass with every tick
  EXPECT_EQ(dialog.DoModal(module.get(), owner_.get()), engb::remote::kConsentNoAnswer);
  EXPECT_EQ(atStart, L"30");
  // 10, 20 and 30 seconds after the arrival the dialog still waits (30 is
  // the limit itself); 40 seconds after it, it has ended.
  EXPECT_THAT(dialog.shownAfterTicks, ElementsAre(L"20", L"10", L"0"));
  EXPECT_EQ(dialog.ticks, 4);
}

// The limit must be exceeded, not just reached, so even a limit of 0 lets the dialog appear and
// lasts until the first tick, when 1 second has passed.
TEST_F(ConsentDialogTest, WithTimeLimit0TheFirstTickEndsItWith116) {
  const unique_hmodule module = OpenResourceLibrary(L"resources\\en-US\\Uitext.dll.mui");
  ASSERT_TRUE(module);
  const struct {
    const char* what;
    std::string policy;
    std::wstring administratorText;
  } cases[] = {
      {"time limit 0", RemoteControlPolicy(0, kAdminText), Wide(kAdminText)},
      {"no remote-control setting at all", "{}", L"None"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(policy_.Load(c.policy));
    std::wstring message, seconds;
    // The callback reads the texts and gives no answer, leaving the timer to end the dialog.
    ModalDriver driver(owner_.get(), [&](HWND dialog) {
      message = TextOf(::GetDlgItem(dialog, IDC_CONSENT_MESSAGE));
      seconds = TextOf(::GetDlgItem(dialog, IDC_CONSENT_SECONDS));
    });
    CountingConsentDlg dialog(1);  // the clock moves one second a tick, as it does
    EXPECT_EQ(dialog.DoModal(module.get(), owner_.get()), engb::remote::kConsentNoAnswer);
    EXPECT_EQ(dialog.ticks, 1);
    // The only tick ends the dialog, so no seconds are recorded after it.
    EXPECT_THAT(dialog.shownAfterTicks, IsEmpty());
    EXPECT_EQ(dialog.timeLimit(), 0);
    ASSERT_TRUE(driver.ran());
    EXPECT_EQ(seconds, L"0");
    EXPECT_THAT(message, HasSubstr(L"within 0 seconds"));
    EXPECT_THAT(message, HasSubstr(c.administratorText));
  }
}

}  // namespace
}  // namespace engb::test
