// CService run in the test process, on a thread of its own, the way the
// console mode runs it (OnInitialize, then Run): a staged installation with
// its journals and log, the example device's policy database (client check
// off: Wine's TCP tables name no owning process), the crypto
// library of the build, and a recorder of every timer that the service
// window and the alerts window arm or kill.
#pragma once

#include "bridge/service.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/integration/policy_document.h"
#include "tests/support/policy_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace engb::test {

struct TimerCall {
  HWND window = nullptr;
  bool armed = false;  // false: killed
  UINT_PTR id = 0;
  UINT delayMs = 0;
};

class InProcessService : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the service; true once its window exists and the start-up pass
  // (with the first checks of the alerts window) is done.
  bool Start();
  // Runs the service to its end (a run that fails on its own); Run's result.
  bool RunToEnd();
  // Stops a running service as the service framework does, and waits for it.
  void Stop();

  // The windows, found by their names.
  static HWND ServiceWindow();
  static HWND AlertsWindow();
  // Hands a message to a window and returns once it was handled.
  static void Deliver(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Timer calls of one window since the last ClearTimers, in order.
  std::vector<TimerCall> Timers(HWND window) const;
  void ClearTimers();
  // Polls until the window's timer calls satisfy predicate.
  template <typename Predicate>
  bool WaitForTimers(HWND window, Predicate predicate, DWORD timeoutMs = 20000) const {
    return WaitUntil([&] { return predicate(Timers(window)); }, timeoutMs);
  }

  // The service's log messages (without the line prefix).
  std::vector<std::string> Messages() const;
  bool Logged(const std::string& message) const;
  size_t CountLogged(const std::string& prefix) const;
  bool WaitLogged(const std::string& message, DWORD timeoutMs = 20000) const;

  std::unique_ptr<StagedInstall> install_;
  PolicyDocument document_;  // loaded by SetUp; a test may change and load it again
  std::unique_ptr<PolicyDatabase> db_;
  TempDir logDir_;
  std::unique_ptr<CService> service_;
  std::thread runner_;
  bool runResult_ = false;

 private:
  // OnInitialize, then Run, on runner_.
  void Launch();
};

}  // namespace engb::test
