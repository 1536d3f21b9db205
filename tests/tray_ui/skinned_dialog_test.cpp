// The skinned dialog base as the product's dialogs use it: skins, flat push
// buttons, the close button, dragging, and the light dialog base with its
// owner-drawn buttons, icons and picture control. Driven with real mouse
// input and read back from the screen.
#include "common/outside/uitext.h"
#include "tests/support/log_capture.h"
#include "tests/tray_ui/test_resources.h"
#include "tests/tray_ui/ui_test_support.h"
#include "tray/ui/base_dlg.h"
#include "tray/ui/center_on_desktop.h"
#include "tray/ui/dlg_base_style.h"
#include "tray/ui/picture_ctrl.h"
#include "tray/ui/ui_constants.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engb;
using namespace engb::test;
using namespace engb::test::ui;
using namespace engb::tray::ui;

namespace {

// The faces of a flat button in its three states. The tests read them back from the screen and
// allow a small difference.
constexpr COLORREF kFlatNormal = RGB(46, 54, 74);
constexpr COLORREF kFlatPressed = RGB(42, 49, 66);
constexpr COLORREF kFlatHover = RGB(59, 67, 85);

// Keeps all of a WM_COMMAND, because lParam tells its origin: a control's own click carries the
// control's window handle, while a command posted by a flat button carries 0.
struct Command {
  WORD id;
  WORD code;
  LPARAM lParam;
};

// A skinned dialog built the way the product's dialogs are.
struct SkinnedDialog {
  CBaseDlg skin;
  std::wstring skinName = kSkinMessage;
  std::vector<Command> commands;
  HWND window = nullptr;
};

// WM_INITDIALOG brings the pointer to the test's state, which is then kept in the window's user
// data for later messages. The pointer is not owned, so the SkinnedDialog has to outlive the
// window.
INT_PTR CALLBACK SkinnedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    auto& state = *reinterpret_cast<SkinnedDialog*>(lParam);
    CenterOnDesktop(dialog);
    // The skin name is read here and not again, so a test that wants another skin has to set it
    // before it opens the dialog.
    state.skin.SetDialogSkin(dialog, state.skinName.c_str());
    state.skin.SetCloseButtonImage(dialog);
    state.skin.CreateFonts(dialog, 12, 10);
    state.skin.UseHeadingFont(dialog, {IDC_TEST_TEXT});
    state.skin.SubclassButtons(dialog);
    return TRUE;
  }
  auto* state = reinterpret_cast<SkinnedDialog*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
  // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG. There is no state yet, and
  // returning 0 leaves them to the default handling.
  if (!state) return 0;
  switch (message) {
    case WM_COMMAND:
      state->commands.push_back({LOWORD(wParam), HIWORD(wParam), lParam});
      return TRUE;
    // A non-zero result marks the message as handled, so the dialog manager does not fill the
    // background with its own colour.
    case WM_ERASEBKGND:
      return 1;
    case WM_CTLCOLORSTATIC:
      ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      // This is one of the few messages whose result a dialog procedure returns directly: Windows
      // uses it as the brush for the control's background.
      return reinterpret_cast<INT_PTR>(state->skin.PrepareSkinnedControl(dialog, reinterpret_cast<HDC>(wParam),
                                                                         reinterpret_cast<HWND>(lParam)));
    default:
      return state->skin.HandleMessage(dialog, message, wParam, lParam);
  }
}

class SkinnedDialogTest : public testing::Test {
 protected:
  // Opens the dialog (modeless, so that the test's thread runs its messages).
  HWND Open(SkinnedDialog& state) {
    // WM_INITDIALOG is handled inside this call, so state.window is still null while the skin is
    // being set up.
    state.window = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TEST_SKINNED), owner_.get(),
                                        SkinnedProc, reinterpret_cast<LPARAM>(&state));
    ::ShowWindow(state.window, SW_SHOW);
    ::UpdateWindow(state.window);
    // Gives the dialog time to paint before a test reads pixels from the screen.
    PumpFor(200);
    return state.window;
  }
  void TearDown() override {
    PumpFor(50);
    // A test that fails between press and release would otherwise leave the button held down for
    // the tests that follow.
    ReleaseLeft();
  }

  SkinEnvironment images_;
  OwnerWindow owner_;
};

// Fetches the procedure that Windows registered for the Button class. A control that still has it
// is not subclassed, which is what the next test compares.
WNDPROC ButtonClassProc() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  ::GetClassInfoExW(nullptr, L"Button", &info);
  return info.lpfnWndProc;
}

WNDPROC ProcOf(HWND dialog, int id) {
  return reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(::GetDlgItem(dialog, id), GWLP_WNDPROC));
}

TEST_F(SkinnedDialogTest, OnlyPushButtonsBecomeFlatAndReleaseRestoresThem) {
  SkinnedDialog state;
  HWND dialog = Open(state);
  ASSERT_TRUE(dialog);
  const WNDPROC own = ButtonClassProc();
  // All of these controls belong to the Button class, so the class alone does not show which ones
  // are to become flat; check boxes, the radio button and the owner-drawn button have to be left
  // alone.
  const struct {
    int id;
    bool flat;
  } cases[] = {
      {IDC_TEST_PUSH, true},           {IDC_TEST_DEFAULT, true},   {IDC_SKIN_CLOSE, true},
      {IDC_TEST_CHECKBOX, false},      {IDC_TEST_AUTOCHECKBOX, false}, {IDC_TEST_RADIO, false},
      {IDC_TEST_OWNERDRAW, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ProcOf(dialog, c.id) != own, c.flat);
    EXPECT_EQ(::GetWindowLongPtrW(::GetDlgItem(dialog, c.id), GWLP_USERDATA) != 0, c.flat);
  }
  // Released while the dialog still exists, because the controls' procedures and user data can
  // only be read back from live windows.
  state.skin.ReleaseResources();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ProcOf(dialog, c.id), own);
    EXPECT_EQ(::GetWindowLongPtrW(::GetDlgItem(dialog, c.id), GWLP_USERDATA), 0);
  }
  ::DestroyWindow(dialog);
}

// Where the mouse goes after pressing the left button on a flat button, and
// what the dialog must have received when it is released there.
enum class ReleaseAt { SameButton, DialogBackground, OtherButton, OutsideDialog };

TEST_F(SkinnedDialogTest, APressBecomesACommandOnlyWhenReleasedOverTheSameButton) {
  const struct {
    int pressed;
    ReleaseAt release;
    bool command;
  } cases[] = {
      {IDC_TEST_PUSH, ReleaseAt::SameButton, true},
      {IDC_TEST_DEFAULT, ReleaseAt::SameButton, true},
      {IDC_TEST_PUSH, ReleaseAt::DialogBackground, false},
      {IDC_TEST_PUSH, ReleaseAt::OtherButton, false},
      {IDC_TEST_PUSH, ReleaseAt::OutsideDialog, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.pressed << ", release at " << static_cast<int>(c.release));
    // Each case opens its own dialog, so the list of commands holds only what this press caused.
    SkinnedDialog state;
    HWND dialog = Open(state);
    ASSERT_TRUE(dialog);
    HWND button = ::GetDlgItem(dialog, c.pressed);
    // The face is read 4 pixels in from the left edge at half height, which is past the frame that
    // another test reads at column 0.
    const int middle = WindowSize(button).cy / 2;

    ASSERT_TRUE(MoveMouseTo(ControlCentre(dialog, c.pressed)));
    PumpFor(100);
    EXPECT_PRED3(ColourNear, PixelAt(button, 4, middle), kFlatHover, 2) << "hovered";
    PressLeft();
    PumpFor(100);
    EXPECT_PRED3(ColourNear, PixelAt(button, 4, middle), kFlatPressed, 2) << "pressed";

    const RECT rect = WindowRect(dialog);
    // For SameButton the target stays at the centre of the pressed button, so the mouse does not
    // leave it before the release.
    POINT target = ControlCentre(dialog, c.pressed);
    switch (c.release) {
      case ReleaseAt::SameButton:
        break;
      case ReleaseAt::DialogBackground:
        target = {rect.right - 12, rect.bottom - 8};
        break;
      case ReleaseAt::OtherButton:
        target = ControlCentre(dialog, IDC_TEST_DEFAULT);
        break;
      case ReleaseAt::OutsideDialog:
        // Mouse messages go to the window under the pointer unless another one has captured the
        // mouse, so out here the button learns of the release only through its capture.
        target = {rect.left + 5, rect.bottom + 40};
        break;
    }
    MoveMouseTo(target);
    PumpFor(100);
    ReleaseLeft();
    PumpFor(200);

    std::vector<WORD> ids;
    for (const Command& command : state.commands) {
      ids.push_back(command.id);
      EXPECT_EQ(command.code, 0);
      EXPECT_EQ(command.lParam, 0) << "posted by the flat button, not by the control's own click";
    }
    // The whole list is compared, so a click that sent its command twice would fail as well.
    EXPECT_EQ(ids, c.command ? std::vector<WORD>{static_cast<WORD>(c.pressed)} : std::vector<WORD>{});
    if (c.release == ReleaseAt::DialogBackground) {
      EXPECT_EQ(WindowRect(dialog).left, rect.left) << "a press that began on a button does not drag the dialog";
    }
    ::DestroyWindow(dialog);
    PumpFor(50);
  }
}

TEST_F(SkinnedDialogTest, FlatButtonsAreNormalUntilTheMouseComesAndNormalAgainWhenItLeaves) {
  SkinnedDialog state;
  HWND dialog = Open(state);
  ASSERT_TRUE(dialog);
  // Parks the mouse to the right of the dialog first, since an earlier test may have left it where
  // a button would start out hovered.
  ASSERT_TRUE(MoveMouseTo({WindowRect(dialog).right + 30, WindowRect(dialog).top}));
  PumpFor(100);
  HWND push = ::GetDlgItem(dialog, IDC_TEST_PUSH);
  const int middle = WindowSize(push).cy / 2;
  EXPECT_PRED3(ColourNear, PixelAt(push, 4, middle), kFlatNormal, 2);
  EXPECT_PRED3(ColourNear, PixelAt(push, 0, middle), RGB(109, 115, 128), 2) << "frame";

  ASSERT_TRUE(MoveMouseTo(ControlCentre(dialog, IDC_TEST_PUSH)));
  PumpFor(100);
  EXPECT_PRED3(ColourNear, PixelAt(push, 4, middle), kFlatHover, 2);
  ASSERT_TRUE(MoveMouseTo({WindowRect(dialog).right + 30, WindowRect(dialog).top}));
  // Checked repeatedly for up to three seconds, as the button may notice that the mouse has left
  // only after a delay.
  EXPECT_TRUE(PumpUntil([&] { return ColourNear(PixelAt(push, 4, middle), kFlatNormal, 2); }, 3000));
  ::DestroyWindow(dialog);
}

TEST_F(SkinnedDialogTest, FlatButtonsStayFlatWhenTheKeyboardMovesTheFocusAndTheSpaceBarClicksThem) {
  SkinnedDialog state;
  HWND dialog = Open(state);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(MoveMouseTo({WindowRect(dialog).right + 30, WindowRect(dialog).top}));
  ::SetForegroundWindow(dialog);
  ::SetFocus(::GetDlgItem(dialog, IDC_TEST_PUSH));
  PumpFor(100);
  HWND push = ::GetDlgItem(dialog, IDC_TEST_PUSH);
  HWND other = ::GetDlgItem(dialog, IDC_TEST_DEFAULT);
  const int middle = WindowSize(push).cy / 2;
  // In a modeless dialog the Tab key moves the focus only if the message loop hands the key to
  // IsDialogMessage; the dialog does not do so by itself.
  SendKey(VK_TAB, true);
  SendKey(VK_TAB, false);
  PumpFor(150);
  EXPECT_EQ(::GetFocus(), other);
  EXPECT_PRED3(ColourNear, PixelAt(push, 4, middle), kFlatNormal, 2) << "the button that lost the focus";
  EXPECT_PRED3(ColourNear, PixelAt(other, 4, middle), kFlatNormal, 2) << "the button that got it";
  SendKey(VK_SPACE, true);
  PumpFor(150);
  // The mouse is parked outside, so the pressed colour can only come from the keyboard, and after
  // the release the face goes back to normal and not to hovered.
  EXPECT_PRED3(ColourNear, PixelAt(other, 4, middle), kFlatPressed, 2) << "held down by the space bar";
  SendKey(VK_SPACE, false);
  PumpFor(150);
  EXPECT_PRED3(ColourNear, PixelAt(other, 4, middle), kFlatNormal, 2) << "after the space bar";
  ASSERT_EQ(state.commands.size(), 1u);
  EXPECT_EQ(state.commands[0].id, IDC_TEST_DEFAULT);
  ::DestroyWindow(dialog);
}

TEST_F(SkinnedDialogTest, DraggingTheBackgroundMovesTheDialog) {
  SkinnedDialog state;
  HWND dialog = Open(state);
  ASSERT_TRUE(dialog);
  const RECT before = WindowRect(dialog);
  // This spot near the bottom right corner is bare background, so the press starts a drag instead
  // of pressing a button.
  const POINT grab{before.right - 12, before.bottom - 8};
  ASSERT_TRUE(MoveMouseTo(grab));
  PumpFor(50);
  PressLeft();
  PumpFor(50);
  // Four moves of 10 x 6 pixels add up to 40 x 24, which is exactly how far the dialog has to
  // follow.
  for (int step = 1; step <= 4; ++step) {
    MoveMouseTo({grab.x + step * 10, grab.y + step * 6});
    PumpFor(50);
  }
  ReleaseLeft();
  PumpFor(100);
  const RECT after = WindowRect(dialog);
  EXPECT_EQ(after.left - before.left, 40);
  EXPECT_EQ(after.top - before.top, 24);
  EXPECT_EQ(WindowSize(dialog).cx, before.right - before.left);
  EXPECT_EQ(::GetCapture(), nullptr) << "the release ends the drag";
  EXPECT_TRUE(state.commands.empty());
  ::DestroyWindow(dialog);
}

TEST_F(SkinnedDialogTest, TheSkinCoversTheDialogAndItsTextsAndTheCloseButtonShowsItsGlyph) {
  SkinnedDialog state;
  HWND dialog = Open(state);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(state.skin.skinBrush());
  ASSERT_TRUE(MoveMouseTo({WindowRect(dialog).right + 30, WindowRect(dialog).top}));
  PumpFor(100);
  EXPECT_TRUE(SaveScreenshot(dialog, L"skinned_test_dialog"));

  // The header band of the skin is dark navy, and so is the background of
  // the text that lies on it.
  const COLORREF header = PixelAt(dialog, 3, 3);
  // The three channels together have to stay below 150, an average of under 50 each.
  EXPECT_LT(GetRValue(header) + GetGValue(header) + GetBValue(header), 3 * 50) << std::hex << header;
  HWND text = ::GetDlgItem(dialog, IDC_TEST_TEXT);
  const RECT textRect = WindowRect(text);
  // Compares the right end of the text control with the dialog's own pixel in row 3 at nearly the
  // same column. A control with a background of its own would stand out as a patch.
  EXPECT_PRED3(ColourNear, PixelAt(text, WindowSize(text).cx - 1, 1),
               PixelAt(dialog, textRect.right - WindowRect(dialog).left - 2, 3), 6)
      << "the skin continues under the text";

  HWND close = ::GetDlgItem(dialog, IDC_SKIN_CLOSE);
  // The handle still belongs to the button's image, so the test only looks at it and does not
  // delete it.
  HBITMAP image = reinterpret_cast<HBITMAP>(::SendMessageW(close, BM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_TRUE(image);
  BITMAP info{};
  ASSERT_TRUE(::GetObjectW(image, sizeof(info), &info));
  EXPECT_EQ(info.bmWidth, 14);
  EXPECT_EQ(info.bmHeight, 14);
  const SIZE size = WindowSize(close);
  // An 8 x 8 square around the button's centre, well inside the 14 x 14 image; on a button 30
  // pixels wide it runs from column 11 to 19.
  const RECT glyph{size.cx / 2 - 4, size.cy / 2 - 4, size.cx / 2 + 4, size.cy / 2 + 4};
  EXPECT_GT(CountPixels(close, glyph, RGB(255, 255, 255), 40), 6) << "a white cross in the middle";
  EXPECT_PRED3(ColourNear, PixelAt(close, 2, size.cy / 2), kFlatNormal, 2) << "on the flat button's face";

  LOGFONTW heading{};
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(text, WM_GETFONT, 0, 0));
  // The handles themselves are compared, which shows that the control uses the very font the skin
  // holds and not a similar one.
  ASSERT_EQ(font, state.skin.headingFont());
  ASSERT_TRUE(::GetObjectW(font, sizeof(heading), &heading));
  EXPECT_EQ(heading.lfWeight, FW_BOLD);
  EXPECT_STREQ(heading.lfFaceName, L"ARIAL");
  ::DestroyWindow(dialog);
}

TEST_F(SkinnedDialogTest, AMissingSkinIsLoggedWithTheRelativePathAndTheDialogKeepsItsOwnColour) {
  LogCapture log;
  SkinnedDialog state;
  // The name brings its own leading backslash, which joins it to the folder in the path expected
  // in the log below.
  state.skinName = L"\\NoSuchSkin.bmp";
  HWND dialog = Open(state);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(state.skin.skinBrush());
  const std::vector<std::string> lines = log.Messages("SetDialogSkin");
  ASSERT_EQ(lines.size(), 1u);
  // The number in brackets is matched only as digits, so the test does not depend on its value.
  EXPECT_THAT(lines[0], testing::MatchesRegex(
                            R"(SetDialogSkin: ERROR - could not load file images\\0\\NoSuchSkin\.bmp \(\d+\))"));
  EXPECT_PRED3(ColourNear, PixelAt(dialog, 3, 3), ::GetSysColor(COLOR_3DFACE), 0);
  ::DestroyWindow(dialog);
}

// The light dialog base, as the countdown dialogs use it.
class LightDialog : public CDlgBaseStyle {
 public:
  explicit LightDialog(std::wstring iconFile) : CDlgBaseStyle(nullptr, 0), iconFile_(std::move(iconFile)) {}

  BOOL OnInitDialog(HWND dialog, WPARAM, LPARAM) override {
    // The results are stored and not checked here, because this runs inside DoModal; the test
    // reads them once the dialog has closed.
    iconsLoaded = SetDialogIcons(dialog, iconFile_.c_str());
    pictureAttached = LoadIconPicture(iconFile_.c_str(), ::GetDlgItem(dialog, IDC_LIGHT_PICTURE));
    ::SetTimer(dialog, 77, 50, nullptr);
    return TRUE;
  }
  INT_PTR OnCommand(HWND dialog, WPARAM wParam, LPARAM) override {
    // The value given to EndDialog comes back from DoModal, so 1234 tells the test that the dialog
    // was ended by this button.
    if (LOWORD(wParam) == IDC_LIGHT_BUTTON) ::EndDialog(dialog, 1234);
    return TRUE;
  }
  // Timer 77 is started in OnInitDialog with an interval of 50 ms. Its id in this list shows that
  // timer messages reach the override.
  void OnTimer(HWND, UINT_PTR timerId) override { timers.push_back(timerId); }
  INT_PTR OnDestroy() override {
    ++destroyed;
    return 0;
  }

  bool iconsLoaded = false;
  bool pictureAttached = false;
  std::vector<UINT_PTR> timers;
  int destroyed = 0;

 private:
  std::wstring iconFile_;
};

SIZE IconSize(HICON icon) {
  ICONINFO info{};
  // GetIconInfo creates new bitmaps that the caller has to delete, which happens below. A null
  // icon gives 0 x 0 and so fails the size checks.
  if (!icon || !::GetIconInfo(icon, &info)) return {0, 0};
  // A monochrome icon has no colour bitmap, and its mask is twice as high as the icon. The tests
  // compare only the width, which is right in both cases.
  BITMAP bitmap{};
  ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  return {bitmap.bmWidth, bitmap.bmHeight};
}

TEST(LightDialogTest, CentredWithLightButtonsDarkTextOnWhiteAndItsIcons) {
  OwnerWindow owner;
  LightDialog light(BinDir() + L"tray_ui_test.ico");
  bool centred = false;
  COLORREF buttonFace = 0;
  COLORREF textBackground = 0;
  int iconPixels = 0;
  SIZE big{}, small{};
  // The callback works on the open dialog while DoModal blocks, so what it reads is copied into
  // the variables above for checking afterwards. The click at its end is what lets DoModal return.
  ModalDriver driver(owner.get(), [&](HWND dialog) {
    RECT desktop{};
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    const RECT rect = WindowRect(dialog);
    // Sums of opposite edges are compared in place of halved centres, so nothing is rounded. A
    // dialog 301 wide on a 1920 desktop may lie from 809 to 1110: 1919 against 1920 is within the
    // allowed 1.
    centred = std::abs((rect.left + rect.right) - (desktop.left + desktop.right)) <= 1 &&
              std::abs((rect.top + rect.bottom) - (desktop.top + desktop.bottom)) <= 1;
    HWND button = ::GetDlgItem(dialog, IDC_LIGHT_BUTTON);
    buttonFace = PixelAt(button, 6, WindowSize(button).cy / 2);
    textBackground = PixelAt(::GetDlgItem(dialog, IDC_LIGHT_TEXT), 0, 0);
    // Every pixel of the 32 x 32 area that is not close to white counts as part of the icon.
    iconPixels = 32 * 32 - CountPixels(::GetDlgItem(dialog, IDC_LIGHT_PICTURE), {0, 0, 32, 32}, RGB(255, 255, 255), 8);
    big = IconSize(reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0)));
    small = IconSize(reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0)));
    SaveScreenshot(dialog, L"light_dialog");
    ClickLeftAt(ControlCentre(dialog, IDC_LIGHT_BUTTON));
  });
  const INT_PTR result = light.DoModal(IDD_TEST_LIGHT, owner.get());
  // Comes first because the values below would still be the initial ones if the callback had not
  // run.
  ASSERT_TRUE(driver.ran());
  EXPECT_EQ(result, 1234) << "the owner-drawn button's own click reaches OnCommand";
  EXPECT_TRUE(centred);
  EXPECT_PRED3(ColourNear, buttonFace, RGB(235, 235, 235), 2);
  EXPECT_PRED3(ColourNear, textBackground, RGB(255, 255, 255), 0);
  EXPECT_TRUE(light.iconsLoaded);
  EXPECT_TRUE(light.pictureAttached);
  EXPECT_GT(iconPixels, 100) << "the icon is drawn in the picture control";
  EXPECT_EQ(big.cx, 32);
  EXPECT_EQ(small.cx, 16);
  EXPECT_THAT(light.timers, testing::Contains(UINT_PTR{77}));
  EXPECT_EQ(light.destroyed, 1);
}

TEST(LightDialogTest, IconsThatCannotBeLoadedAreReported) {
  OwnerWindow owner;
  LightDialog light(BinDir() + L"no-such-icon.ico");
  // The command is posted, not sent, so the callback returns before the dialog handles it and
  // ends. The high word of wParam is 0, as for a click.
  ModalDriver driver(owner.get(), [](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDC_LIGHT_BUTTON, 0); });
  EXPECT_EQ(light.DoModal(IDD_TEST_LIGHT, owner.get()), 1234);
  EXPECT_FALSE(light.iconsLoaded);
  EXPECT_TRUE(light.pictureAttached) << "the picture stays blank, the control is still taken over";
}

}  // namespace
