// The skinned message dialog (dialog 168 of the resource library) in each
// language, and the plain message box shown when there is no resource
// library.
#include "common/brand_info.h"
#include "common/outside/uitext.h"
#include "common/win/unique_handle.h"
#include "res/tray/tray_resources.h"
#include "tests/tray_ui/ui_test_support.h"
#include "tray/ui/skinned_message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engb;
using namespace engb::test;
using namespace engb::test::ui;
using namespace engb::tray::ui;

namespace {

// What the dialog showed, read while it was open.
struct Shown {
  std::wstring title, heading, message, button;
  bool buttonVisible = false, secondVisible = true, buttonCentred = false, hasCloseImage = false;
  bool headingProportional = false, messageProportional = false;
  FontInfo headingFont, messageFont;
  SIZE headingNeeds{}, headingHas{}, messageNeeds{}, messageHas{};
  int headingPixels = 0, textPixels = 0;
};

Shown ReadDialog(HWND dialog) {
  Shown shown;
  HWND heading = ::GetDlgItem(dialog, IDC_MESSAGE_HEADING);
  HWND message = ::GetDlgItem(dialog, IDC_MESSAGE_TEXT);
  HWND button = ::GetDlgItem(dialog, IDC_MESSAGE_OK);
  shown.title = TextOf(dialog);
  shown.heading = TextOf(heading);
  shown.message = TextOf(message);
  shown.button = TextOf(button);
  shown.buttonVisible = ::IsWindowVisible(button);
  shown.secondVisible = ::IsWindowVisible(::GetDlgItem(dialog, IDC_MESSAGE_SECOND));
  RECT client{};
  ::GetClientRect(dialog, &client);
  const RECT rect = WindowRect(button);
  const POINT left = ClientToScreenPoint(dialog, 0, 0);
  shown.buttonCentred = std::abs((rect.left - left.x) + (rect.right - left.x) - client.right) <= 1;
  shown.hasCloseImage = ::SendMessageW(::GetDlgItem(dialog, IDC_SKIN_CLOSE), BM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
  shown.headingFont = FontOf(heading);
  shown.messageFont = FontOf(message);
  shown.headingNeeds = NeededSize(heading, false);
  shown.headingHas = WindowSize(heading);
  shown.messageNeeds = NeededSize(message, true);
  shown.messageHas = WindowSize(message);
  shown.headingProportional = Proportional(heading);
  shown.messageProportional = Proportional(message);
  shown.headingPixels = PointsToPixels(heading, 12);
  shown.textPixels = PointsToPixels(message, 10);
  return shown;
}

class SkinnedMessageTest : public testing::Test {
 protected:
  SkinEnvironment images_;
  OwnerWindow owner_;
};

TEST_F(SkinnedMessageTest, ShowsTheProductNameTheMessageAndOneCentredButtonInEachLanguage) {
  const struct {
    const wchar_t* library;
    const wchar_t* screenshot;
  } cases[] = {
      {L"resources\\en-US\\Uitext.dll.mui", L"skinned_message_en-US"},
      {L"resources\\de-DE\\Uitext.dll.mui", L"skinned_message_de-DE"},
      {L"resources\\Uitext.dll", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.library));
    unique_hmodule module = OpenResourceLibrary(c.library);
    ASSERT_TRUE(module);
    Shown shown;
    ModalDriver driver(owner_.get(), [&](HWND dialog) {
      // Away from the button, so that it shows its normal face.
      MoveMouseTo({WindowRect(dialog).right + 40, WindowRect(dialog).top});
      ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      ::Sleep(100);
      shown = ReadDialog(dialog);
      if (c.screenshot) SaveScreenshot(dialog, c.screenshot);
      ClickLeftAt(ControlCentre(dialog, IDC_MESSAGE_OK));
    });
    const INT_PTR result = ShowSkinnedMessage(module.get(), owner_.get(), IDS_BACKUP_ALREADY_OPEN, 0);
    ASSERT_TRUE(driver.ran());
    EXPECT_EQ(result, IDOK);

    EXPECT_EQ(shown.title, GetBrandName());
    EXPECT_EQ(shown.heading, GetBrandName());
    EXPECT_EQ(shown.message, LoadText(module.get(), IDS_BACKUP_ALREADY_OPEN));
    EXPECT_FALSE(shown.message.empty());
    EXPECT_EQ(shown.button, LoadText(module.get(), IDS_MESSAGE_OK));
    EXPECT_TRUE(shown.buttonVisible);
    EXPECT_FALSE(shown.secondVisible);
    EXPECT_TRUE(shown.buttonCentred);
    EXPECT_TRUE(shown.hasCloseImage);

    EXPECT_EQ(shown.headingFont.face, L"ARIAL");
    EXPECT_EQ(shown.headingFont.weight, FW_BOLD);
    EXPECT_EQ(shown.headingFont.height, -shown.headingPixels);
    EXPECT_EQ(shown.messageFont.face, L"ARIAL");
    EXPECT_EQ(shown.messageFont.weight, FW_NORMAL);
    EXPECT_EQ(shown.messageFont.height, -shown.textPixels);
    EXPECT_TRUE(shown.headingProportional) << "Arial, or the nearest sans serif face, never a fixed-pitch one";
    EXPECT_TRUE(shown.messageProportional);

    // Nothing is cut off: the product name fits on its line, the message in
    // its box.
    EXPECT_LE(shown.headingNeeds.cx, shown.headingHas.cx);
    EXPECT_LE(shown.headingNeeds.cy, shown.headingHas.cy);
    EXPECT_LE(shown.messageNeeds.cy, shown.messageHas.cy);
  }
}

TEST_F(SkinnedMessageTest, TheCloseButtonEndsItAndAMissingStringLeavesTheTemplateText) {
  unique_hmodule module = OpenResourceLibrary(L"resources\\en-US\\Uitext.dll.mui");
  ASSERT_TRUE(module);
  Shown shown;
  ModalDriver driver(owner_.get(), [&](HWND dialog) {
    shown = ReadDialog(dialog);
    ClickLeftAt(ControlCentre(dialog, IDC_SKIN_CLOSE));
  });
  EXPECT_EQ(ShowSkinnedMessage(module.get(), owner_.get(), 9999, 0), IDOK);
  ASSERT_TRUE(driver.ran());
  EXPECT_EQ(shown.message, L"");
  EXPECT_EQ(shown.heading, GetBrandName());
}

TEST_F(SkinnedMessageTest, TheKeyboardClosesItWithItsButton) {
  unique_hmodule module = OpenResourceLibrary(L"resources\\en-US\\Uitext.dll.mui");
  ASSERT_TRUE(module);
  for (const WORD key : {WORD{VK_RETURN}, WORD{VK_SPACE}}) {
    SCOPED_TRACE(key);
    HWND focus = nullptr;
    ModalDriver driver(owner_.get(), [&](HWND dialog) {
      GUITHREADINFO info{};
      info.cbSize = sizeof(info);
      ::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &info);
      focus = info.hwndFocus == ::GetDlgItem(dialog, IDC_MESSAGE_OK) ? info.hwndFocus : nullptr;
      SendKey(key, true);
      ::Sleep(50);
      SendKey(key, false);
    });
    EXPECT_EQ(ShowSkinnedMessage(module.get(), owner_.get(), IDS_BACKUP_ALREADY_OPEN, 0), IDOK);
    ASSERT_TRUE(driver.ran());
    EXPECT_TRUE(focus) << "the button has the keyboard focus";
  }
}

struct BoxContent {
  std::wstring caption;
  std::vector<std::wstring> texts;
};

BOOL CALLBACK CollectStatic(HWND child, LPARAM texts) {
  if (ClassOf(child) == L"Static" && !TextOf(child).empty()) {
    reinterpret_cast<std::vector<std::wstring>*>(texts)->push_back(TextOf(child));
  }
  return TRUE;
}

HWND FindOkButton(HWND box) {
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == L"Button") return child;
  }
  return nullptr;
}

TEST_F(SkinnedMessageTest, WithoutResourcesTheProgramsOwnTextShowsInAPlainMessageBox) {
  for (const LANGID language : {LANGID{0}, LANGID{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}}) {
    SCOPED_TRACE(language);
    BoxContent content;
    ModalDriver driver(owner_.get(), [&](HWND box) {
      content.caption = TextOf(box);
      ::EnumChildWindows(box, CollectStatic, reinterpret_cast<LPARAM>(&content.texts));
      ClickLeftAt(WindowCentre(FindOkButton(box)));
    });
    EXPECT_EQ(ShowSkinnedMessage(nullptr, owner_.get(), IDS_DESKWATCH_NO_LANGUAGE_RESOURCES, language), IDOK);
    ASSERT_TRUE(driver.ran());
    EXPECT_EQ(content.caption, GetBrandName());
    EXPECT_THAT(content.texts, testing::Contains(L"Unable to load language specific resources."));
  }
}

TEST_F(SkinnedMessageTest, WithoutResourcesAStringTheProgramLacksShowsNothing) {
  // Closes a message box, should one appear, so that a failure cannot hang.
  ModalDriver guard(owner_.get(), [](HWND box) { ::PostMessageW(box, WM_COMMAND, IDOK, 0); }, 1000);
  EXPECT_EQ(ShowSkinnedMessage(nullptr, owner_.get(), IDS_BACKUP_ALREADY_OPEN, 0), -1);
  EXPECT_FALSE(guard.ran());
}

}  // namespace
