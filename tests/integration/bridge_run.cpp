/*
 * Brings up and takes down the processes that make up one bridge, and gives tests ways to drive
 * them and read back what they did. SetUp stages the files and the database, and Start then
 * launches the simulators before the service, waiting for each to show that it is ready. Events go
 * in through one-shot kivsim runs or messages posted to the service window. The query methods keep
 * no cache: they reread the journals and the log on every call, so they can be polled inside
 * WaitUntil.
 */
#include "tests/integration/bridge_run.h"

#include "bridge/service_messages.h"
#include "common/install_locations.h"

#include <algorithm>

namespace engb::test {

namespace {

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

// Lines that do not parse to a JSON object are dropped, so a line still being written by another
// process is skipped and picked up by a later call.
std::vector<rapidjson::Document> JsonLines(const std::string& text) {
  std::vector<rapidjson::Document> lines;
  for (const auto& line : Lines(text)) {
    rapidjson::Document document;
    document.Parse(line.c_str());
    if (document.IsObject()) lines.push_back(std::move(document));
  }
  return lines;
}

}  // namespace

void BridgeRun::SetUp() {
  std::vector<std::wstring> binaries = {L"Engbridge.exe", L"Rept.dll", L"nexcrypt.dll", L"Engtools.dll"};
  binaries.insert(binaries.end(), kLoadTimeLibraries.begin(), kLoadTimeLibraries.end());
  install_ = std::make_unique<StagedInstall>(L"integration", binaries);
  // The antivirus folder, where the service finds the crypto library.
  install_->Set(L"AvFolder", install_->dir());
  install_->Set(L"AvFolderX86", install_->dir());
  db_ = std::make_unique<PolicyDatabase>();
}

void BridgeRun::Start(bool logIn) {
  ASSERT_TRUE(db_->Load(document_.Text()));
  cmsim_ = std::make_unique<Child>(L"cmsim.exe", L"serve --journal " + Quote(work_.File(L"cmsim.jsonl")));
  kivsim_ = std::make_unique<Child>(
      L"kivsim.exe", L"serve --kiv-port " + std::to_wstring(kKivPort) + L" --control-port " +
                         std::to_wstring(kControlPort) + L" --journal " + Quote(work_.File(L"kivsim.jsonl")) +
                         L" --journal-passwords");
  // The service starts only after both simulators are up: cmsim is taken as ready when this window
  // exists, kivsim when its status verb exits with 0.
  ASSERT_TRUE(WaitUntil([] { return ::FindWindowW(nullptr, L"_XMPP_AUTH_SERVICE_") != nullptr; }));
  ASSERT_EQ(Kivsim(L"status --wait 20").exitCode, 0u);

  service_ = std::make_unique<Child>(install_->Path(L"Engbridge.exe"), L"d");
  ASSERT_TRUE(WaitUntil([this] { return Logged("Waiting for KIV connection..."); }));
  // The window is looked up once, without polling, so it has to exist by the time the message
  // above is logged.
  window_ = ::FindWindowW(nullptr, bridge::kServiceWindowName);
  ASSERT_NE(window_, nullptr);
  // The start-up pass runs before Kiv has announced its port.
  ASSERT_TRUE(WaitUntil([this] { return Logged("CService::OnPolicyChanged end"); }));
  if (logIn) {
    const ChildResult login = Kivsim(L"login");
    ASSERT_EQ(login.exitCode, 0u) << login.output;
    // The service checks the versions after every login.
    ASSERT_TRUE(WaitUntil([this] { return Logged("CheckVersion..."); }));
  }
}

// May be called by a test and again by TearDown: the second call finds nothing running and does
// nothing.
void BridgeRun::StopService() {
  if (service_ && service_->Running()) {
    if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    service_->Wait(60000);
  }
}

void BridgeRun::TearDown() {
  // The service stops first, while both simulators are still there to talk to. The null checks
  // cover a Start that was never called or that ended early at a failed ASSERT.
  StopService();
  if (kivsim_ && kivsim_->Running()) {
    Kivsim(L"quit");
    kivsim_->Wait(10000);
  }
  if (cmsim_ && cmsim_->Running()) {
    RunChild(L"cmsim.exe", L"quit");
    cmsim_->Wait(10000);
  }
  // The child objects go before install_, because the service runs from the staged folder.
  service_.reset();
  kivsim_.reset();
  cmsim_.reset();
  db_.reset();
  install_.reset();
}

ChildResult BridgeRun::Kivsim(const std::wstring& arguments) {
  return RunChild(L"kivsim.exe", arguments + L" --control-port " + std::to_wstring(kControlPort), 60000);
}

// Passing the JSON through a file keeps its quotes off the command line. Each call overwrites the
// same event.json.
ChildResult BridgeRun::SendEvent(const std::string& json, bool asIs) {
  const std::wstring file = work_.File(L"event.json");
  WriteFile(file, json);
  return Kivsim(std::wstring(asIs ? L"send --as-is " : L"send ") + Quote(file));
}

ChildResult BridgeRun::SendEventFile(const std::wstring& name) {
  return Kivsim(L"send " + Quote(BinDir() + L"kivsim-events\\" + name));
}

void BridgeRun::SetReplies(const std::string& json) {
  const std::wstring file = work_.File(L"replies.json");
  WriteFile(file, json);
  ASSERT_EQ(Kivsim(L"replies " + Quote(file)).exitCode, 0u);
}

// Alerts come in journal order, so back() is the latest one recorded.
std::vector<Alert> BridgeRun::Alerts() const {
  std::vector<Alert> alerts;
  for (const auto& line : JsonLines(ReadFile(work_.File(L"cmsim.jsonl")))) {
    alerts.push_back({line["type"].GetInt(), line["text"].GetString()});
  }
  return alerts;
}

std::vector<std::string> BridgeRun::KivCommands() const {
  std::vector<std::string> commands;
  for (const auto& line : JsonLines(ReadFile(work_.File(L"kivsim.jsonl")))) {
    if (std::string(line["path"].GetString()) == "/secured" && line.HasMember("plain")) {
      commands.push_back(line["plain"].GetString());
    }
  }
  return commands;
}

std::vector<std::string> BridgeRun::ServiceMessages() const { return TaggedMessages(install_->LogLines(), "EBG > "); }

std::vector<std::string> BridgeRun::Journal(const std::wstring& library) const {
  return install_->JournalLines(library);
}

// Compares the whole message and searches the whole log, so it cannot tell a second occurrence
// from the first; use CountLogged for that.
bool BridgeRun::Logged(const std::string& message) const {
  const auto messages = ServiceMessages();
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

size_t BridgeRun::CountLogged(const std::string& prefix) const {
  const auto messages = ServiceMessages();
  return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                           [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
}

// Counts matching lines by plain text, so a fragment must have the journal's own key order and
// spacing.
size_t BridgeRun::CountJournal(const std::wstring& library, const std::string& fragment) const {
  const auto lines = Journal(library);
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
}

// Returns before the service has handled the message, so wait for an effect afterwards. Call it
// after Start, which sets window_; with a null handle the message would go to the calling thread's
// own queue.
void BridgeRun::Post(UINT message, WPARAM wParam, LPARAM lParam) { ::PostMessageW(window_, message, wParam, lParam); }

}  // namespace engb::test
