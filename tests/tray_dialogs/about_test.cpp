// The about box (command 104) in this process: the version, the company name
// (the policy's, else the maker's), its fonts and skin in each language, one
// box at a time, and every way of closing it.
#include "common/install_locations.h"
#include "common/outside/uitext.h"
#include "tests/support/policy_database.h"
#include "tests/tray_dialogs/dialog_test_support.h"
#include "tray/ui/about_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engb;
using namespace engb::test;
using namespace engb::test::dialogs;
using namespace engb::test::ui;
using namespace engb::tray::ui;

namespace {

// The two policies differ in whether global_configuration holds a company name. Without one the
// box falls back to the maker's name, which the test expects as QUENVAR Software.
constexpr char kContoso[] = R"({"global_configuration": [{"id": 1, "value": "Contoso Ltd"}]})";
constexpr char kNoCompany[] = R"({"devices": [{"id": 1, "host_name": "PC"}]})";

// What the box showed, copied while it was open. The checks run after ShowAbout has returned, when
// the dialog's controls can no longer be asked.
struct Shown {
  std::wstring version, copyright, notice;
  bool hasCloseImage = false;
  bool versionFits = false, copyrightFits = false, noticeFits = false;
  FontInfo versionFont, copyrightFont, noticeFont;
  int headingPixels = 0, textPixels = 0;
  COLORREF header = 0;
};

// Must run while the dialog is open. The two pixel sizes are worked out for this dialog's
// resolution, so the font checks hold at other settings too; at 96 dots per inch 12 points are 16
// pixels.
Shown Read(HWND dialog) {
  Shown shown;
  shown.version = ControlText(dialog, IDC_ABOUT_VERSION);
  shown.copyright = ControlText(dialog, IDC_ABOUT_COPYRIGHT);
  shown.notice = ControlText(dialog, IDC_ABOUT_NOTICE);
  shown.hasCloseImage = ::SendDlgItemMessageW(dialog, IDC_SKIN_CLOSE, BM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
  shown.versionFits = TextFits(::GetDlgItem(dialog, IDC_ABOUT_VERSION), false);
  shown.copyrightFits = TextFits(::GetDlgItem(dialog, IDC_ABOUT_COPYRIGHT), true);
  shown.noticeFits = TextFits(::GetDlgItem(dialog, IDC_ABOUT_NOTICE), true);
  shown.versionFont = FontOf(::GetDlgItem(dialog, IDC_ABOUT_VERSION));
  shown.copyrightFont = FontOf(::GetDlgItem(dialog, IDC_ABOUT_COPYRIGHT));
  shown.noticeFont = FontOf(::GetDlgItem(dialog, IDC_ABOUT_NOTICE));
  shown.headingPixels = PointsToPixels(dialog, 12);
  shown.textPixels = PointsToPixels(dialog, 8);
  shown.header = PixelAt(dialog, 3, 3);
  return shown;
}

// Members are built in this order and destroyed in reverse, so the owner window goes first and the
// skin images and the policy outlast it.
class AboutTest : public testing::Test {
 protected:
  SkinEnvironment images_;
  PolicyDatabase policy_;
  MainWindowStandIn main_;
};

TEST_F(AboutTest, ShowsTheVersionAndTheCompanyOnItsSkinInEachLanguage) {
  const struct {
    const char* policy;
    std::wstring company;
    bool screenshot;
  } companies[] = {
      {kContoso, L"Contoso Ltd", true},
      {kNoCompany, L"QUENVAR Software", false},
  };
  for (const Language& language : kLanguages) {
    ResourceLanguage resources(language);
    for (const auto& c : companies) {
      SCOPED_TRACE(testing::Message() << Utf8(language.name) << " " << Utf8(c.company));
      ASSERT_TRUE(policy_.Load(c.policy));
      Shown shown;
      // ShowAbout blocks until the box is closed, so the driver is set up beforehand and its
      // callback does the work meanwhile. The callback has to end with the click on OK, or the
      // call below would not return.
      ModalDriver driver(main_.get(), [&](HWND dialog) {
        // Puts the pointer 40 pixels to the right of the box and gives it time to repaint, so no
        // button is drawn as hovered when the box is read.
        MoveMouseTo({WindowRect(dialog).right + 40, WindowRect(dialog).top});
        ::Sleep(100);
        shown = Read(dialog);
        if (c.screenshot) SaveScreenshot(dialog, std::wstring(L"about_") + language.name);
        ClickLeftAt(ControlCentre(dialog, IDC_ABOUT_OK));
      });
      ShowAbout(main_.get());
      // Without a run of the callback, shown would hold just its defaults and the checks below
      // would say nothing about the box.
      ASSERT_TRUE(driver.ran());

      EXPECT_EQ(shown.version, L"Version: 4.19.360");
      EXPECT_EQ(shown.copyright, L"Copyright \u00A9 2024 " + c.company);
      EXPECT_FALSE(shown.notice.empty());
      EXPECT_TRUE(shown.hasCloseImage);
      EXPECT_TRUE(shown.versionFits);
      EXPECT_TRUE(shown.copyrightFits);
      EXPECT_TRUE(shown.noticeFits);
      EXPECT_EQ(shown.versionFont.face, L"ARIAL");
      EXPECT_EQ(shown.versionFont.weight, FW_BOLD);
      // A negative height in a Windows font asks for the character height, not the cell height,
      // which is why the pixel size is negated.
      EXPECT_EQ(shown.versionFont.height, -shown.headingPixels);
      for (const FontInfo& text : {shown.copyrightFont, shown.noticeFont}) {
        EXPECT_EQ(text.face, L"ARIAL");
        EXPECT_EQ(text.weight, FW_NORMAL);
        EXPECT_EQ(text.height, -shown.textPixels);
      }
      // Adds the three channels of one pixel near the upper left corner; a sum under 150 means
      // less than 50 per channel on average.
      EXPECT_LT(GetRValue(shown.header) + GetGValue(shown.header) + GetBValue(shown.header), 3 * 50)
          << "the skin's dark header band";
    }
  }
}

TEST_F(AboutTest, OpenedTwiceItShowsOneBox) {
  ResourceLanguage resources(kEnglish);
  ASSERT_TRUE(policy_.Load(kNoCompany));
  size_t boxesAfterSecond = 0;
  bool secondReturned = false;
  ModalDriver driver(main_.get(), [&](HWND dialog) {
    // The second command runs on the owner window's thread while the first box is still open, as a
    // second menu choice would. The boxes are counted before the first one is closed.
    main_.RunOnItsThread([&] {
      ShowAbout(main_.get());
      secondReturned = true;
    });
    boxesAfterSecond = OwnedDialogs(main_.get()).size();
    ClickLeftAt(ControlCentre(dialog, IDC_ABOUT_OK));
  });
  ShowAbout(main_.get());
  ASSERT_TRUE(driver.ran());
  EXPECT_TRUE(secondReturned) << "the second command returned at once";
  EXPECT_EQ(boxesAfterSecond, 1u);

  // Closed, it opens again.
  ModalDriver again(main_.get(), [&](HWND dialog) { ClickLeftAt(ControlCentre(dialog, IDC_ABOUT_OK)); });
  // Shows that the guard against a second box is released when the first one closes.
  ShowAbout(main_.get());
  EXPECT_TRUE(again.ran());
}

TEST_F(AboutTest, OkTheCloseButtonEscapeAndEnterCloseIt) {
  ResourceLanguage resources(kEnglish);
  ASSERT_TRUE(policy_.Load(kNoCompany));
  const std::vector<std::function<void(HWND)>> ways = {
      [](HWND dialog) { ClickLeftAt(ControlCentre(dialog, IDC_ABOUT_OK)); },
      [](HWND dialog) { ClickLeftAt(ControlCentre(dialog, IDC_SKIN_CLOSE)); },
      [](HWND dialog) {
        ::SetForegroundWindow(dialog);
        // Key presses go to the foreground window, so the box is brought there first.
        PressKey(VK_ESCAPE);
      },
      [](HWND dialog) {
        ::SetForegroundWindow(dialog);
        PressKey(VK_RETURN);
      },
  };
  // Opens a fresh box for each way, so one that fails to close it does not decide the result of
  // the next.
  for (size_t way = 0; way < ways.size(); ++way) {
    SCOPED_TRACE(way);
    bool closed = false;
    ASSERT_TRUE(DriveDialog(
        main_.get(),
        [&](HWND dialog) {
          ways[way](dialog);
          // Measured inside the callback, before the call that opened the box returns. A handle
          // that was destroyed counts as not visible as well.
          closed = WaitUntil([&] { return !::IsWindowVisible(dialog); }, 3000);
        },
        [&] { ShowAbout(main_.get()); }));
    EXPECT_TRUE(closed);
  }
}

}  // namespace
