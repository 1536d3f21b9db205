// Deskwatch and Engbridge together on this machine, as the agent drives them:
// one staged installation holding both programs, cmsim serving the client
// manager's window and the tray's pipes, kivsim playing Kiv, Engbridge
// running its service code in the console (when a test asks for it) and
// Deskwatch started in its installation folder. Restart requests end in the
// session-end journal, never in the session.
//
// What a test checks is what a side recorded: cmsim's journal (the tray's
// messages with their bytes), kivsim's journal, the session-end journal, the
// links the stub browser was asked to open, the shared log, and the windows
// the tray shows. Screenshots are named "deskwatch_<what>_<language>".
#pragma once

#include "tests/integration/policy_document.h"
#include "tests/support/cmsim_pipes.h"
#include "tests/support/policy_database.h"
#include "tests/support/staged_install.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engb::test {

struct TrayLanguage {
  int localeId;        // the policy's locale: the language table's index
  const wchar_t* tag;  // in screenshot names
};
inline constexpr TrayLanguage kTrayEnglish{1, L"en-US"};
inline constexpr TrayLanguage kTrayGerman{11, L"de-DE"};

class DeskwatchRun : public testing::Test {
 protected:
  static constexpr int kKivPort = 17120;
  static constexpr int kControlPort = 17121;

  void SetUp() override;
  void TearDown() override;

  // Loads the document; starts cmsim, then (withService) kivsim and the
  // service with kivsim logged in, then the tray, and waits until the tray's
  // two pipes are connected.
  void Start(bool withService);

  // cmsim's one-shot "send ID [--data HEX]..." to the tray; asserts it was sent.
  void SendToTray(int id, const std::vector<std::string>& data = {});
  // Posts to the service window.
  void PostToService(UINT message, WPARAM wParam);

  // What the sides recorded.
  std::vector<std::string> SentByTray(int id) const;  // the data (hex) of the tray's messages with this id
  std::vector<std::string> KivCommands() const;       // plain texts of "/secured" requests at kivsim
  std::vector<std::string> TrayLog() const;           // the tray's log messages, without prefixes
  size_t CountTrayLogged(const std::string& message) const;
  std::vector<std::string> SessionEnds() const;       // the session-end journal's lines

  // The tray's visible dialogs, and the first one once it shows and has the
  // keyboard focus.
  std::vector<HWND> Dialogs() const;
  HWND WaitForDialog() const;
  bool WaitForNoDialog() const;
  // Saves the screen's area (screen coordinates) as
  // deskwatch_<what>_<language>.png.
  void Screenshot(const std::wstring& what, RECT area) const;

  PolicyDocument document_;
  TrayLanguage language_ = kTrayEnglish;
  std::unique_ptr<StagedInstall> install_;
  std::unique_ptr<PolicyDatabase> db_;
  TempDir work_;
  CmsimPipes cmsim_;
  std::unique_ptr<Child> kivsim_;
  std::unique_ptr<Child> service_;
  std::unique_ptr<Child> tray_;
  HWND serviceWindow_ = nullptr;
  HWND trayWindow_ = nullptr;
  DWORD trayProcess_ = 0;
};

}  // namespace engb::test
