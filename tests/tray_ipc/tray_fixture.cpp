/*
 * Hosts the tray's pipe layer inside the test process and gathers what it does. The main window
 * lives on a thread with its own message loop; Run carries a function over to it, and the layer is
 * started and shut down that way. Queued pipe messages reach the window procedure, which has them
 * processed, and the actions that follow land in a mutex-guarded list with the thread they ran on.
 * A test stages an installation, starts cmsim if it wants one, and then calls Init. Log checks
 * read one file shared by the whole run, from the position noted at set-up.
 */
#include "tests/tray_ipc/tray_fixture.h"

#include "common/core/hex_text.h"
#include "common/install_locations.h"
#include "tray/core/service_popup_request.h"

#include <algorithm>

namespace engb::test {

namespace {

// Lies in the WM_APP range, clear of the layer's own notice at WM_USER+1.
constexpr UINT kMsgRun = WM_APP + 100;
constexpr wchar_t kWindowClass[] = L"EngbTestTrayMain";

// Everything the test process and its children log goes to one file for the
// run (the libraries keep the path of their first line).
class LogFileEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    value_ = std::make_unique<ScopedHklmValue>(GetProductRegistryKey(), L"LogFile", path());
  }
  void TearDown() override { value_.reset(); }
  std::wstring path() const { return dir_.File(L"Tolvane.log"); }

 private:
  TempDir dir_;
  std::unique_ptr<ScopedHklmValue> value_;
};

// Registered during static initialisation, so the log path is in place before the first test runs.
// GoogleTest owns the object; this pointer only serves to read the path.
LogFileEnvironment* g_log =
    static_cast<LogFileEnvironment*>(testing::AddGlobalTestEnvironment(new LogFileEnvironment));

}  // namespace

// --- TestMainWindow

TestMainWindow::TestMainWindow() {
  // The raw handle is lent to the thread. It stays valid because the constructor waits for the
  // signal before ready closes it.
  unique_handle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  thread_ = std::thread([this, event = ready.get()] {
    // The class is never unregistered, so for a later window in the same process the registration
    // fails and the existing class is used. That is why its result is not checked.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass);
    // Both members are written before the event is set, so the constructor and later callers see
    // them complete. The event is set on failure too, or the constructor would wait forever.
    threadId_ = ::GetCurrentThreadId();
    window_ = ::CreateWindowExW(0, kWindowClass, L"_TLVN_TRAY_TEST_", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
    ::SetEvent(event);
    if (window_ == nullptr) return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  });
  ::WaitForSingleObject(ready.get(), INFINITE);
  if (window_ == nullptr) ADD_FAILURE() << "no main window";
}

TestMainWindow::~TestMainWindow() {
  // A window can only be destroyed by its own thread, so the close is posted. The default handling
  // destroys the window, WM_DESTROY posts the quit message, the loop ends and the join returns.
  if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
}

// SendMessage returns only after the window procedure has run f, so passing its address is enough
// and f may capture the caller's locals by reference.
void TestMainWindow::Run(const std::function<void()>& f) {
  ::SendMessageW(window_, kMsgRun, 0, reinterpret_cast<LPARAM>(&f));
}

LRESULT CALLBACK TestMainWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case tray::kMsgQueuedPipeMessage:
      ProcessQueuedMessage();
      return 0;
    case kMsgRun:
      (*reinterpret_cast<const std::function<void()>*>(lParam))();
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

// --- RecordingActions

void RecordingActions::ShowServicePopup(const tray::ServicePopupRequest& r) {
  // Expected strings in the tests depend on this order: body, title, link, width, height, seconds,
  // popup id, flag.
  Record("popup", Utf8(r.body) + "|" + Utf8(r.title) + "|" + r.link + "|" + std::to_string(r.width) + "|" +
                      std::to_string(r.height) + "|" + std::to_string(r.displaySeconds) + "|" +
                      std::to_string(r.popupId) + "|" + (r.skipIfShowing ? "1" : "0"));
}

void RecordingActions::HandleConsentRequest(const IpcMessage& request) {
  const auto* bytes = static_cast<const char*>(request.data);
  // Takes exactly size bytes, so zeros inside the data and at its end become part of the detail.
  Record("consent", std::string(bytes, bytes + request.size));
  // Record has released the lock by now, so the callback may read the recorded actions.
  if (onConsent) onConsent(request);
}

void RecordingActions::Record(const std::string& what, const std::string& detail) {
  std::lock_guard<std::mutex> guard(lock_);
  // Notes the calling thread, so an action has to be recorded directly on the thread that carries
  // it out.
  actions_.push_back({what, detail, ::GetCurrentThreadId()});
}

std::vector<RecordedAction> RecordingActions::Actions() {
  std::lock_guard<std::mutex> guard(lock_);
  return actions_;
}

std::vector<std::string> RecordingActions::Names() {
  std::vector<std::string> names;
  for (const auto& action : Actions()) names.push_back(action.detail.empty() ? action.what : action.what + ":" + action.detail);
  return names;
}

// Counts everything recorded so far, not just new actions, and more than count also satisfies it.
// Tests that need an exact number check it afterwards.
bool RecordingActions::WaitFor(size_t count, DWORD timeoutMs) {
  return WaitUntil([&] { return Actions().size() >= count; }, timeoutMs);
}

// --- TrayIpcFixture

std::vector<std::wstring> TrayIpcFixture::AllLibraries() {
  return {L"Corekit.dll", L"Pipelink.dll", L"Rulecache.dll", L"Webfilter.dll"};
}

void TrayIpcFixture::SetUp() {
  // Earlier tests have written to the same log, so its present size marks where this test begins.
  logStart_ = ReadFile(g_log->path()).size();
  ::SetServiceActions(&actions_);
  window_ = std::make_unique<TestMainWindow>();
}

void TrayIpcFixture::TearDown() {
  // Shutdown needs the window's thread, so it comes before the window goes. The actions stay set
  // until nothing can dispatch any more, and the staged installation goes last because the layer
  // loads its libraries from there.
  if (window_) window_->Run([] { ShutdownTrayIpc(); });
  window_.reset();
  ::SetServiceActions(nullptr);
  StopCmsim();
  install_.reset();
}

void TrayIpcFixture::Stage(const std::vector<std::wstring>& libraries) {
  install_ = std::make_unique<StagedInstall>(L"trayipc", libraries);
  install_->Set(L"WebFilterJournal", work_.File(L"webfilter.jsonl"));
}

void TrayIpcFixture::StartCmsim(const std::wstring& options) {
  ASSERT_TRUE(cmsim_.Start(options)) << "cmsim did not start";
}

void TrayIpcFixture::StopCmsim() { cmsim_.Stop(); }

bool TrayIpcFixture::Init() {
  bool result = false;
  // Connections from an earlier Init may already be on record, so both counts are taken first and
  // must each grow by two, one for each client.
  const size_t connectedBefore = Journal("connected").size();
  const size_t trayConnectedBefore = ClientConnectionsLogged(LogSince());
  window_->Run([&] { result = InitTrayIpc(window_->hwnd()); });
  // Without a running cmsim nothing could connect, and the result of InitTrayIpc is returned at
  // once.
  if (result && cmsim_.running()) {
    const bool connected = WaitUntil([&] {
      return Journal("connected").size() >= connectedBefore + 2 &&
             ClientConnectionsLogged(LogSince()) >= trayConnectedBefore + 2;
    });
    EXPECT_TRUE(connected) << "the tray's clients did not reach cmsim";
    return connected;
  }
  return result;
}

void TrayIpcFixture::Shutdown() {
  window_->Run([] { ShutdownTrayIpc(); });
}

std::vector<rapidjson::Document> TrayIpcFixture::WebFilterCalls() const {
  return JsonLines(ReadFile(work_.File(L"webfilter.jsonl")), "HandleIpcRequestFromWebFilterServer");
}

std::vector<std::string> TrayIpcFixture::LogSince() const {
  const std::string text = ReadFile(g_log->path());
  std::vector<std::string> messages;
  // The lower bound keeps substr from throwing if the file is shorter than it was at set-up.
  for (const std::string& line : Lines(text.substr(std::min(text.size(), logStart_)))) {
    // Keeps what follows the first "> " after " - ": in "x - <a> Stopped" these are found at 6 and
    // 1, and the message starts at 8. Lines without both marks are dropped.
    const size_t dash = line.find(" - ");
    const size_t tag = dash == std::string::npos ? dash : line.find("> ", dash);
    if (tag != std::string::npos) messages.push_back(line.substr(tag + 2));
  }
  return messages;
}

size_t TrayIpcFixture::CountLogged(const std::string& message) const {
  const auto messages = LogSince();
  return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
}

bool TrayIpcFixture::LoggedContaining(const std::string& fragment) const {
  const auto messages = LogSince();
  return std::any_of(messages.begin(), messages.end(),
                     [&](const std::string& m) { return m.find(fragment) != std::string::npos; });
}

}  // namespace engb::test
