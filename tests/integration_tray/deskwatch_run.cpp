/*
 * Stages an installation and runs the real tray in it against cmsim, on request together with the
 * bridge service and kivsim. Start() brings the processes up in the order of their dependence, and
 * TearDown() ends them from the tray downwards before it removes the database and the files they
 * use. In between, tests send messages through cmsim and read the outcome from journals, logs and
 * windows. A test changes the document and the language before Start(), which loads them into the
 * database.
 */
#include "tests/integration_tray/deskwatch_run.h"

#include "bridge/service_messages.h"
#include "common/install_locations.h"
#include "common/proxy_registry.h"
#include "tests/support/screenshot.h"
#include "tests/tray/tray_install.h"
#include "tests/tray_ui/ui_test_support.h"
#include "tray/session_end.h"

#include <algorithm>

namespace engb::test {
namespace {

// Service and tray lines are read from the same log; these tags tell them apart.
constexpr char kServiceTag[] = "EBG > ";
constexpr char kTrayTag[] = "Deskwatch > ";

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

// The tray's own files, those of the service, and the load-time libraries. The last are added only
// if not yet listed, so that no library is staged twice.
std::vector<std::wstring> InstalledFiles() {
  std::vector<std::wstring> files = TrayFiles();
  for (const wchar_t* file : {L"Engbridge.exe", L"nexcrypt.dll", L"Engtools.dll"}) files.push_back(file);
  for (const auto& library : kLoadTimeLibraries) {
    if (std::find(files.begin(), files.end(), library) == files.end()) files.push_back(library);
  }
  return files;
}

bool Contains(const std::vector<std::string>& messages, const std::string& message) {
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

}  // namespace

void DeskwatchRun::SetUp() {
  install_ = std::make_unique<StagedInstall>(L"integration-tray", InstalledFiles());
  // The antivirus folder, where the service finds the crypto library; no
  // antivirus user interface there.
  install_->Set(L"AvFolder", install_->dir());
  install_->Set(L"AvFolderX86", install_->dir());
  install_->Set(L"AvUiExe", install_->Path(L"AvUi.exe"));
  install_->Set(L"DeviceID", DWORD{1001});
  // With this journal set, a requested restart is written down and the session goes on.
  install_->Set(tray::kSettingSessionEndJournal, work_.File(L"session-end.jsonl"));
  db_ = std::make_unique<PolicyDatabase>();
  DeleteHklmKey32(ProxyRegistryKey());  // a detected proxy of a run before
}

// The policy and cmsim come first because the tray needs both from its first moment. The ASSERTs
// leave only this function, so a caller that must not go on has to check for failure itself.
void DeskwatchRun::Start(bool withService) {
  document_.json()["locale_id"] = language_.localeId;
  ASSERT_TRUE(db_->Load(document_.Text()));
  ASSERT_TRUE(cmsim_.Start());
  if (withService) {
    kivsim_ = std::make_unique<Child>(
        L"kivsim.exe", L"serve --kiv-port " + std::to_wstring(kKivPort) + L" --control-port " +
                           std::to_wstring(kControlPort) + L" --journal " + Quote(work_.File(L"kivsim.jsonl")));
    const std::wstring control = L" --control-port " + std::to_wstring(kControlPort);
    // Waits until kivsim answers, so that the service's start-up pass already finds it there.
    ASSERT_EQ(RunChild(L"kivsim.exe", L"status --wait 20" + control).exitCode, 0u);
    service_ = std::make_unique<Child>(install_->Path(L"Engbridge.exe"), L"d");
    // The login below is sent only once the start-up pass has ended and the service window exists.
    ASSERT_TRUE(WaitUntil([&] {
      return Contains(TaggedMessages(install_->LogLines(), kServiceTag), "CService::OnPolicyChanged end");
    })) << "the service's start-up pass";
    serviceWindow_ = ::FindWindowW(nullptr, bridge::kServiceWindowName);
    ASSERT_NE(serviceWindow_, nullptr);
    const ChildResult login = RunChild(L"kivsim.exe", L"login" + control);
    ASSERT_EQ(login.exitCode, 0u) << login.output;
  }
  tray_ = std::make_unique<Child>(install_->Path(L"Deskwatch.exe"), L"", install_->dir());
  // Also fills in trayWindow_, from which the process id for the dialog searches is taken.
  ASSERT_TRUE(WaitUntilTrayReady(*tray_, cmsim_, *install_, &trayWindow_));
  ::GetWindowThreadProcessId(trayWindow_, &trayProcess_);
}

void DeskwatchRun::TearDown() {
  // Open dialogs are cancelled first, so that none is left waiting for an answer when the Exit
  // command arrives.
  for (HWND dialog : Dialogs()) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  if (trayWindow_ != nullptr) ::PostMessageW(trayWindow_, WM_COMMAND, 105, 0);  // Exit
  if (tray_) {
    // A tray that has not ended in time gives no exit code; value_or turns that into a nonzero
    // one, so the check fails for it too.
    EXPECT_EQ(tray_->Wait(20000).value_or(0xFFFFFFFF), 0u) << "the tray ends with its Exit command";
  }
  // The service is asked to close while kivsim still runs, so it can finish its exchanges.
  if (service_ && service_->Running()) {
    if (serviceWindow_ != nullptr) ::PostMessageW(serviceWindow_, WM_CLOSE, 0, 0);
    service_->Wait(60000);
  }
  if (kivsim_ && kivsim_->Running()) {
    RunChild(L"kivsim.exe", L"quit --control-port " + std::to_wstring(kControlPort));
    kivsim_->Wait(10000);
  }
  cmsim_.Stop();
  // The process objects go before the database and the staged folder, whose files the processes
  // had open.
  tray_.reset();
  service_.reset();
  kivsim_.reset();
  DeleteHklmKey32(ProxyRegistryKey());  // what the last process wrote at its end
  db_.reset();
  install_.reset();
}

// Each block travels as hex digits, so zero bytes and separators survive the command line: the
// four bytes 2, 0, 0, 0 become 02000000.
void DeskwatchRun::SendToTray(int id, const std::vector<std::string>& data) {
  std::wstring arguments = L"send " + std::to_wstring(id);
  for (const std::string& bytes : data) arguments += L" --data " + Wide(Hex(bytes));
  const ChildResult sent = cmsim_.Command(arguments);
  ASSERT_EQ(sent.exitCode, 0u) << sent.output;
}

void DeskwatchRun::PostToService(UINT message, WPARAM wParam) {
  ASSERT_TRUE(::PostMessageW(serviceWindow_, message, wParam, 0));
}

// Data stays in hex as cmsim recorded it; a message without data gives an empty string, so it
// still counts as one entry.
std::vector<std::string> DeskwatchRun::SentByTray(int id) const {
  std::vector<std::string> data;
  for (const auto& message : cmsim_.TrayMessages()) {
    if (message["id"].GetInt() == id) data.push_back(message["data"].GetString());
  }
  return data;
}

// The journal is read while kivsim may be writing to it. A line that does not parse as an object
// is passed over, as are entries without a plain text or for another path.
std::vector<std::string> DeskwatchRun::KivCommands() const {
  std::vector<std::string> commands;
  for (const auto& line : Lines(ReadFile(work_.File(L"kivsim.jsonl")))) {
    rapidjson::Document entry;
    entry.Parse(line.c_str());
    if (entry.IsObject() && entry.HasMember("plain") && std::string(entry["path"].GetString()) == "/secured") {
      commands.push_back(entry["plain"].GetString());
    }
  }
  return commands;
}

std::vector<std::string> DeskwatchRun::TrayLog() const { return TaggedMessages(install_->LogLines(), kTrayTag); }

size_t DeskwatchRun::CountTrayLogged(const std::string& message) const {
  const auto messages = TrayLog();
  return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
}

std::vector<std::string> DeskwatchRun::SessionEnds() const {
  return Lines(ReadFile(work_.File(L"session-end.jsonl")));
}

// #32770 is the window class of standard Windows dialogs.
std::vector<HWND> DeskwatchRun::Dialogs() const { return ui::ProcessWindows(trayProcess_, L"#32770"); }

HWND DeskwatchRun::WaitForDialog() const { return ui::WaitForDialogOf(trayProcess_); }

bool DeskwatchRun::WaitForNoDialog() const { return ui::WaitForNoDialogOf(trayProcess_); }

// The language tag in the name keeps the English and the German picture of the same step apart.
void DeskwatchRun::Screenshot(const std::wstring& what, RECT area) const {
  EXPECT_TRUE(SaveScreenshot(L"deskwatch_" + what + L"_" + language_.tag, &area)) << Utf8(what);
}

}  // namespace engb::test
