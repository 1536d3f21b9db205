/*
 * Hosts a CService inside the test process and gives tests the means to wait for it and to look at
 * its effects. SetUp prepares the installation, database, log, port and timer recorder before a
 * test launches the service; TearDown ends the service thread first and then takes these away.
 * Timer calls reported by the service go into one list shared under a lock, which tests filter by
 * window, while log queries read the file anew each time.
 */
#include "tests/bridge/in_process_service.h"

#include "bridge/channel/channel_state.h"
#include "bridge/window_timers.h"
#include "common/logging.h"

#include <algorithm>
#include <mutex>

namespace engb::test {

namespace {

constexpr std::uint16_t kNoKivPort = 17129;

std::mutex g_timersLock;
std::vector<TimerCall> g_timers;

void RecordTimer(HWND window, bridge::TimerAction action, UINT_PTR id, UINT delayMs) {
  std::lock_guard<std::mutex> guard(g_timersLock);
  g_timers.push_back({window, action == bridge::TimerAction::Arm, id, delayMs});
}

}  // namespace

void InProcessService::SetUp() {
  install_ = std::make_unique<StagedInstall>(L"inprocess", ServiceBinaries());
  // The crypto library of the build plays the antivirus product's.
  install_->Set(L"AvFolder", BinDir());
  install_->Set(L"AvFolderX86", BinDir());
  db_ = std::make_unique<PolicyDatabase>();
  // A failed ASSERT leaves SetUp here, yet gtest still calls TearDown, which therefore has to cope
  // with a service that was never launched.
  ASSERT_TRUE(db_->Load(document_.Text()));
  SetLogFilePath(logDir_.File(L"service.log").c_str());
  // Until a test's Kiv logs in, commands go to a port where nobody listens
  // (Kiv's default one may be taken by a peer of another test run).
  channel::SetKivPort(kNoKivPort);
  ClearTimers();
  bridge::SetTimerRecorder(RecordTimer);
}

void InProcessService::TearDown() {
  // The thread has to be joined before service_, the database and the staged files go, since Run
  // still uses the service object until then.
  Stop();
  bridge::SetTimerRecorder(nullptr);
  channel::SetKivPort(channel::kDefaultKivPort);
  service_.reset();
  db_.reset();
  install_.reset();
}

void InProcessService::Launch() {
  service_ = std::make_unique<CService>();
  // A failed OnInitialize skips Run, so runResult_ is false for either failure. Read it after the
  // join, which makes the thread's write visible.
  runner_ = std::thread([this] { runResult_ = service_->OnInitialize() && service_->Run(0); });
}

bool InProcessService::Start() {
  Launch();
  if (!WaitUntil([] { return ServiceWindow() != nullptr; })) return false;
  if (!WaitLogged("CService::OnPolicyChanged end")) return false;
  // The alerts window arms its first checks once it runs.
  return WaitUntil([this] {
    HWND alerts = AlertsWindow();
    if (alerts == nullptr) return false;
    const auto calls = Timers(alerts);
    // The two armed calls are the definitions check and the scan check; kills do not count.
    return std::count_if(calls.begin(), calls.end(), [](const TimerCall& c) { return c.armed; }) >= 2;
  });
}

bool InProcessService::RunToEnd() {
  Launch();
  runner_.join();
  return runResult_;
}

void InProcessService::Stop() {
  // Once joined, the thread is no longer joinable, so TearDown may follow a test that called Stop
  // or RunToEnd itself.
  if (!runner_.joinable()) return;
  if (service_) service_->OnStop();
  runner_.join();
}

HWND InProcessService::ServiceWindow() { return ::FindWindowW(nullptr, L"_ZELTO_API_WRAPPER_SERVICE_"); }

HWND InProcessService::AlertsWindow() { return ::FindWindowW(nullptr, L"_Engbridge_Alerts_"); }

void InProcessService::Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 120000, &result);
}

std::vector<TimerCall> InProcessService::Timers(HWND window) const {
  // Callers get a copy, so they can examine it without the lock while the service goes on
  // recording.
  std::lock_guard<std::mutex> guard(g_timersLock);
  std::vector<TimerCall> calls;
  for (const TimerCall& c : g_timers) {
    if (c.window == window) calls.push_back(c);
  }
  return calls;
}

void InProcessService::ClearTimers() {
  std::lock_guard<std::mutex> guard(g_timersLock);
  g_timers.clear();
}

std::vector<std::string> InProcessService::Messages() const {
  return TaggedMessages(Lines(ReadFile(logDir_.File(L"service.log"))), "TEST > ");
}

bool InProcessService::Logged(const std::string& message) const {
  const auto messages = Messages();
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// Unlike Logged, which compares whole messages, this accepts a beginning: rfind from position 0
// can match nowhere else.
size_t InProcessService::CountLogged(const std::string& prefix) const {
  const auto messages = Messages();
  return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                           [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
}

bool InProcessService::WaitLogged(const std::string& message, DWORD timeoutMs) const {
  return WaitUntil([&] { return Logged(message); }, timeoutMs);
}

}  // namespace engb::test
