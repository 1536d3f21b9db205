// Remote support in the running tray: consent requests from the client
// manager (cmsim) answered in the consent dialog, and the switch of the
// session dialog, each checked where it has its effect, in what cmsim
// receives on its pipe.
#include "common/outside/uitext.h"
#include "tests/support/cmsim_pipes.h"
#include "tests/support/screenshot.h"
#include "tests/tray/tray_install.h"
#include "tests/tray_ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engb::test {
namespace {

using namespace engb::test::ui;

constexpr int kConsentRequest = 49;
constexpr int kConsentAnswer = 50;
constexpr int kAllowRemoteConnection = 54;
constexpr WPARAM kRemoteControlCommand = 1131;

std::string Policy(int timeLimitSeconds) {
  return R"({"this_device": 1,)"
         R"( "devices": [{"id": 1, "host_name": "WS-TEST-04", "display_name": "Test workstation 4",)"
         R"( "group_name": "Test lab", "allow_remote_connection": 1}],)"
         R"( "remote_control": {"text": "Contoso IT service desk", "time_limit_seconds": )" +
         std::to_string(timeLimitSeconds) + "}}";
}

// A request as the client manager sends it: the descriptor with its
// terminator.
std::string Request(const std::string& name) {
  return "S|" + name + "|8842|k7Qe2Lm9|apiuser|8fM2a1b9cQ==|1714557600" + std::string(1, '\0');
}

// The flat buttons' face under the mouse.
constexpr COLORREF kHoverFill = RGB(59, 67, 85);

bool ShowsHover(POINT spot) {
  const RECT pixel{spot.x, spot.y, spot.x + 1, spot.y + 1};
  const std::vector<uint32_t> captured = CaptureScreen(pixel);
  if (captured.empty()) return false;
  const uint32_t rgb = captured[0];
  return ColourNear(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF), kHoverFill, 3);
}

// Clicks a flat button of the tray's dialog as a user does: the mouse goes
// onto the button, and only once the button shows its hover face does the
// left button go down and up. (Under Wine a press sent right after moving
// the mouse over another process's window can still reach the window under
// the mouse's previous place.)
void Click(HWND dialog, int id) {
  const HWND button = ::GetDlgItem(dialog, id);
  const RECT rect = WindowRect(button);
  const POINT centre = WindowCentre(button);
  const POINT fill{rect.left + 3, centre.y};  // left of the label or image
  for (int attempt = 0; attempt < 10; ++attempt) {
    MoveMouseTo(fill);
    MoveMouseTo(centre);
    if (WaitUntil([&] { return ShowsHover(fill); }, 1000)) {
      PressLeft();
      ReleaseLeft();
      return;
    }
  }
  ADD_FAILURE() << "button " << id << " never showed that the mouse is over it";
}

void PressKey(WORD key) {
  SendKey(key, true);
  SendKey(key, false);
}

struct Owned {
  HWND owner;
  std::vector<HWND> dialogs;
};

BOOL CALLBACK CollectOwnedDialog(HWND window, LPARAM found) {
  auto* owned = reinterpret_cast<Owned*>(found);
  if (::GetWindow(window, GW_OWNER) == owned->owner && ::IsWindowVisible(window) && ClassOf(window) == L"#32770") {
    owned->dialogs.push_back(window);
  }
  return TRUE;
}

class RemoteSupportTest : public ::testing::Test {
 protected:
  void StartTray(int timeLimitSeconds) {
    ASSERT_TRUE(install_.policy().Load(Policy(timeLimitSeconds)));
    ASSERT_TRUE(cmsim_.Start());
    tray_ = install_.Start();
    ASSERT_TRUE(install_.WaitUntilReady(*tray_, cmsim_, &window_));
  }
  void TearDown() override {
    if (window_ != nullptr) ::PostMessageW(window_, WM_COMMAND, 105, 0);
    if (tray_) {
      EXPECT_EQ(tray_->Wait(20000).value_or(0xFFFFFFFF), 0u);
    }
    cmsim_.Stop();
  }

  void SendRequests(const std::vector<std::string>& requests) {
    std::wstring arguments = L"send " + std::to_wstring(kConsentRequest);
    for (const std::string& request : requests) arguments += L" --data " + Wide(Hex(request));
    const ChildResult sent = cmsim_.Command(arguments);
    ASSERT_EQ(sent.exitCode, 0u) << sent.output;
  }

  // The tray's dialogs that show now.
  std::vector<HWND> Dialogs() const {
    Owned owned{window_, {}};
    ::EnumWindows(CollectOwnedDialog, reinterpret_cast<LPARAM>(&owned));
    return owned.dialogs;
  }
  HWND WaitForDialog() const {
    HWND dialog = nullptr;
    WaitUntil([&] {
      const auto shown = Dialogs();
      dialog = shown.empty() ? nullptr : shown.front();
      return dialog != nullptr;
    });
    ::Sleep(300);  // it paints
    return dialog;
  }

  // The data of the tray's messages with this id, as hex, and their size
  // fields.
  std::vector<std::string> Sent(int id) const {
    std::vector<std::string> data;
    for (const auto& message : cmsim_.TrayMessages()) {
      if (message["id"].GetInt() == id) data.push_back(message["data"].GetString());
    }
    return data;
  }
  std::vector<unsigned> SentSizes(int id) const {
    std::vector<unsigned> sizes;
    for (const auto& message : cmsim_.TrayMessages()) {
      if (message["id"].GetInt() == id) sizes.push_back(message["size"].GetUint());
    }
    return sizes;
  }

  TrayInstall install_{L"tray-remote"};
  CmsimPipes cmsim_;
  std::unique_ptr<Child> tray_;
  HWND window_ = nullptr;
};

TEST_F(RemoteSupportTest, TheUsersAnswerReachesTheClientManagerAsTheRequestWithItsFirstByteReplaced) {
  StartTray(60);
  const auto click = [](int id) { return [id](HWND dialog) { Click(dialog, id); }; };
  const struct {
    const char* what;
    std::string request;
    int timeLimit;
    std::function<void(HWND)> answer;  // null: no dialog is answered
    char result;
  } cases[] = {
      {"allowed", Request("Jane Doe (helpdesk)"), 60, click(IDC_CONSENT_ALLOW), 97},
      {"declined", Request("Jane Doe (helpdesk)"), 60, click(IDC_CONSENT_DECLINE), 100},
      {"closed", Request("Jane Doe (helpdesk)"), 60, click(IDC_SKIN_CLOSE), 100},
      {"Enter", Request("Jane Doe (helpdesk)"), 60, [](HWND) { PressKey(VK_RETURN); }, 100},
      {"not answered within time limit 0", Request("Jane Doe (helpdesk)"), 0, nullptr, 116},
      {"a request without field 3", std::string("S|Jane Doe|8842") + std::string(1, '\0'), 60, nullptr, 101},
  };
  size_t answers = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(install_.policy().Load(Policy(c.timeLimit)));
    SendRequests({c.request});
    if (c.answer) {
      const HWND dialog = WaitForDialog();
      ASSERT_NE(dialog, nullptr);
      EXPECT_NE(TextOf(::GetDlgItem(dialog, IDC_CONSENT_MESSAGE)).find(L"Jane Doe (helpdesk)"), std::wstring::npos);
      if (answers == 0) SaveWindowScreenshot(L"tray_remote_consent", dialog);
      c.answer(dialog);
    }
    ASSERT_TRUE(WaitUntil([&] { return Sent(kConsentAnswer).size() == answers + 1; }));
    std::string expected = c.request;
    expected[0] = c.result;
    EXPECT_EQ(Sent(kConsentAnswer)[answers], Hex(expected));
    EXPECT_EQ(SentSizes(kConsentAnswer)[answers], c.request.size());
    EXPECT_TRUE(WaitUntil([&] { return Dialogs().empty(); }, 5000));
    ++answers;
  }
}

TEST_F(RemoteSupportTest, ASecondRequestIsAskedOnceTheFirstIsAnswered) {
  StartTray(60);
  const std::string first = Request("First technician");
  const std::string second = Request("Second technician");
  SendRequests({first, second});

  HWND dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(TextOf(::GetDlgItem(dialog, IDC_CONSENT_MESSAGE)).find(L"First technician"), std::wstring::npos);
  ::Sleep(1000);
  EXPECT_EQ(Dialogs().size(), 1u) << "the second request waits";
  EXPECT_TRUE(Sent(kConsentAnswer).empty());
  Click(dialog, IDC_CONSENT_ALLOW);

  ASSERT_TRUE(WaitUntil([&] { return Sent(kConsentAnswer).size() == 1; }));
  ASSERT_TRUE(WaitUntil([&] {
    const auto shown = Dialogs();
    return shown.size() == 1 && shown[0] != dialog &&
           TextOf(::GetDlgItem(shown[0], IDC_CONSENT_MESSAGE)).find(L"Second technician") != std::wstring::npos;
  })) << "the second request's dialog";
  ::Sleep(300);
  Click(Dialogs()[0], IDC_CONSENT_DECLINE);

  ASSERT_TRUE(WaitUntil([&] { return Sent(kConsentAnswer).size() == 2; }));
  std::string accepted = first, declined = second;
  accepted[0] = 97;
  declined[0] = 100;
  EXPECT_EQ(Sent(kConsentAnswer), (std::vector<std::string>{Hex(accepted), Hex(declined)}));
}

TEST_F(RemoteSupportTest, TheSessionDialogsSwitchSendsOneMessagePerChange) {
  StartTray(60);
  ::PostMessageW(window_, WM_COMMAND, kRemoteControlCommand, 0);
  HWND dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(::GetDlgItem(dialog, IDC_SESSIONS_DEVICE_NAME)), L"Test workstation 4");
  EXPECT_EQ(::SendDlgItemMessageW(dialog, IDC_SESSIONS_ALLOW, BM_GETCHECK, 0, 0), BST_CHECKED);
  SaveWindowScreenshot(L"tray_remote_sessions", dialog);

  // Off, then on again, with the space bar on the switch (it has the focus
  // when the dialog opens).
  for (const LRESULT state : {BST_UNCHECKED, BST_CHECKED}) {
    PressKey(VK_SPACE);
    EXPECT_TRUE(WaitUntil([&] { return ::SendDlgItemMessageW(dialog, IDC_SESSIONS_ALLOW, BM_GETCHECK, 0, 0) == state; }, 5000));
  }
  ASSERT_TRUE(WaitUntil([&] { return Sent(kAllowRemoteConnection).size() == 2; }));
  Click(dialog, IDC_SESSIONS_CLOSE);
  ASSERT_TRUE(WaitUntil([&] { return Dialogs().empty(); }, 5000));
  EXPECT_EQ(Sent(kAllowRemoteConnection), (std::vector<std::string>{"00", "01"}));

  // Opened again and closed without a change: nothing more is sent.
  ::PostMessageW(window_, WM_COMMAND, kRemoteControlCommand, 0);
  dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr);
  Click(dialog, IDC_SKIN_CLOSE);
  ASSERT_TRUE(WaitUntil([&] { return Dialogs().empty(); }, 5000));
  ::Sleep(500);
  EXPECT_EQ(Sent(kAllowRemoteConnection).size(), 2u);
}

}  // namespace
}  // namespace engb::test
