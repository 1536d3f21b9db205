// The tray's pipe layer in this test process, as the tray application runs
// it: a hidden main window on a user-interface thread of its own (it calls
// ProcessQueuedMessage for every WM_USER+1), actions that record what the
// dispatch asked for and on which thread, a staged installation with the
// real libraries, and cmsim serving the client manager's and the web
// filter's pipes in a child process. What the test checks is what each side
// recorded: the actions, cmsim's journal, the web-filter library's journal
// and the product's log.
#pragma once

#include "tests/support/cmsim_pipes.h"
#include "tests/support/staged_install.h"
#include "tray/service_actions.h"
#include "tray/tray_ipc.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engb::test {


// A hidden top-level window with its own message loop, playing the tray's
// main window.
class TestMainWindow {
 public:
  TestMainWindow();
  ~TestMainWindow();
  TestMainWindow(const TestMainWindow&) = delete;
  TestMainWindow& operator=(const TestMainWindow&) = delete;

  HWND hwnd() const { return window_; }
  DWORD threadId() const { return threadId_; }
  // Runs f on the window's thread and returns when it has.
  void Run(const std::function<void()>& f);

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  std::thread thread_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
};

struct RecordedAction {
  std::string what;    // "popup", "proxy", "upgrade", "notice", "restart", "consent", "lock"
  std::string detail;  // the values it was given
  DWORD thread = 0;
};

class RecordingActions : public tray::IServiceActions {
 public:
  void ShowServicePopup(const tray::ServicePopupRequest& request) override;
  void RefreshProxy() override { Record("proxy", ""); }
  void HandleUpgradeRequest() override { Record("upgrade", ""); }
  void ShowStringNotice(unsigned stringId) override { Record("notice", std::to_string(stringId)); }
  void HandleRestartRequest(std::uint32_t exitFlags) override { Record("restart", std::to_string(exitFlags)); }
  void HandleConsentRequest(const IpcMessage& request) override;
  void LockWorkStation() override { Record("lock", ""); }

  std::vector<RecordedAction> Actions();
  std::vector<std::string> Names();  // "what" or "what:detail"
  bool WaitFor(size_t count, DWORD timeoutMs = 20000);

  // Runs inside HandleConsentRequest, after the request is recorded.
  std::function<void(const IpcMessage&)> onConsent;

 private:
  void Record(const std::string& what, const std::string& detail);
  std::mutex lock_;
  std::vector<RecordedAction> actions_;
};

class TrayIpcFixture : public testing::Test {
 protected:
  // The libraries of a full installation; a test may leave some out.
  static std::vector<std::wstring> AllLibraries();

  void SetUp() override;
  void TearDown() override;

  // Stages the installation (before Init).
  void Stage(const std::vector<std::wstring>& libraries = AllLibraries());
  // Starts cmsim serve --pipes (with extra options) and waits until its pipes
  // exist.
  void StartCmsim(const std::wstring& options = L"");
  void StopCmsim();
  // InitTrayIpc on the window's thread; with cmsim running, waits until both
  // clients have connected to it (false if they did not).
  bool Init();
  void Shutdown();

  // cmsim's one-shot commands (send, network).
  ChildResult Cmsim(const std::wstring& arguments) { return cmsim_.Command(arguments); }
  // cmsim's journal: the entries with this op.
  std::vector<rapidjson::Document> Journal(const std::string& op) const { return cmsim_.Journal(op); }
  // The messages the tray sent to cmsim, on one pipe.
  std::vector<rapidjson::Document> TrayMessages(const std::string& pipe = "clientmanager") const {
    return cmsim_.TrayMessages(pipe);
  }
  // The web-filter library's journal.
  std::vector<rapidjson::Document> WebFilterCalls() const;
  // Log messages (after the tag) written since SetUp, by any process.
  std::vector<std::string> LogSince() const;
  size_t CountLogged(const std::string& message) const;
  bool LoggedContaining(const std::string& fragment) const;

  std::unique_ptr<StagedInstall> install_;
  std::unique_ptr<TestMainWindow> window_;
  RecordingActions actions_;
  TempDir work_;
  CmsimPipes cmsim_;
  size_t logStart_ = 0;
};

}  // namespace engb::test
