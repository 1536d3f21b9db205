// The upgrade prompt behind the tray's pipe layer: cmsim, as the client
// manager, sends message 39; the prompt shows on the main window's thread;
// its answer decides whether message 40 goes back to cmsim. The test's clock
// lets an unanswered prompt run out without waiting a minute.
#include "tests/tray_dialogs/dialog_test_support.h"
#include "tests/tray_ipc/tray_fixture.h"
#include "tray/ipc_ids.h"
#include "tray/tray_ipc.h"
#include "tray/ui/auto_upgrade_dlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace engb;
using namespace engb::test;
using namespace engb::test::dialogs;
using namespace engb::test::ui;

namespace {

// Any fixed start would do, because the cases only move the clock relative to it.
constexpr std::int64_t kStart = 1714557600;

// The tray's answer to message 39, with the test's clock.
class UpgradeActions final : public tray::IServiceActions {
 public:
  explicit UpgradeActions(TestClock& clock) : clock_(clock) {}
  void HandleUpgradeRequest() override {
    // True stands for an accepted prompt, and only then is the command with id 40 sent. The prompt
    // runs inside this call, so the thread that dispatched message 39 stays here until the dialog
    // has ended.
    if (tray::ui::HandleUpgradeRequest(TrayMainWindow(), clock_.clock())) {
      SendTrayCommand(tray::ID_AUTO_UPGRADE_ACCEPTED);
    }
  }
  void ShowServicePopup(const tray::ServicePopupRequest&) override {}
  void RefreshProxy() override {}
  void ShowStringNotice(unsigned) override {}
  void HandleRestartRequest(std::uint32_t) override {}
  void HandleConsentRequest(const IpcMessage&) override {}
  void LockWorkStation() override {}

 private:
  TestClock& clock_;
};

class UpgradePipeTest : public TrayIpcFixture {
 protected:
  // The base class installs its own recorder first, and the next lines replace it with this
  // class's actions_, which hides the inherited member of the same name. That has to happen before
  // Init, after which messages can arrive.
  void SetUp() override {
    TrayIpcFixture::SetUp();
    Stage();
    StartCmsim();
    ::SetServiceActions(&actions_);
    ASSERT_TRUE(Init());
  }

  TestClock clock_{kStart};
  UpgradeActions actions_{clock_};
  ResourceLanguage resources_{kEnglish};
};

TEST_F(UpgradePipeTest, NoSendsNothingYesAndSilenceSendFortyToTheClientManager) {
  enum class Answer { No, Yes, Silence };
  const struct {
    Answer answer;
    bool accepted;
  } cases[] = {{Answer::No, false}, {Answer::Yes, true}, {Answer::Silence, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    clock_.Set(kStart);
    // cmsim's journal keeps growing across the three cases, so each case counts from here.
    const size_t before = TrayMessages().size();
    std::atomic<bool> ended{false};
    // The driver must be waiting before message 39 goes out. ended is declared ahead of it and so
    // outlives the callback that writes to it.
    ModalDriver driver(window_->hwnd(), [&](HWND dialog) {
      switch (c.answer) {
        case Answer::No:
          ClickLeftAt(ControlCentre(dialog, IDNO));
          break;
        case Answer::Yes:
          ClickLeftAt(ControlCentre(dialog, IDYES));
          break;
        case Answer::Silence:
          // One second past the minute, so the prompt runs out with no click.
          clock_.Set(kStart + 61);
          break;
      }
      // A dialog still open after 5 seconds leaves ended false, and the wait for it below then
      // fails.
      ended = WaitUntil([&] { return !::IsWindow(dialog); }, 5000);
    });
    ASSERT_EQ(Cmsim(L"send 39").exitCode, 0u);
    ASSERT_TRUE(WaitUntil([&] { return driver.ran(); }, 20000)) << "no prompt for message 39";
    ASSERT_TRUE(WaitUntil([&] { return ended.load(); }, 10000));
    if (c.accepted) {
      ASSERT_TRUE(cmsim_.WaitForTrayMessages(before + 1));
      const auto messages = TrayMessages();
      EXPECT_EQ(messages.back()["id"].GetInt(), 40);
      EXPECT_EQ(messages.back()["size"].GetInt(), 0);
    }
    ::Sleep(500);
    // The pause before this check gives an unwanted message 40 after No, or a second one after
    // Yes, time to show up.
    EXPECT_EQ(TrayMessages().size(), before + (c.accepted ? 1 : 0));
  }
}

}  // namespace
