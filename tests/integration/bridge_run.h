// A whole bridge on this machine for one test: a staged installation with a
// policy database, cmsim playing the client manager, kivsim playing Kiv, and
// Engbridge running its service code in the console. Everything the test
// checks is what a side recorded: cmsim's alert journal, kivsim's journal,
// the stand-ins' journals, the service's log and the registry.
#pragma once

#include "tests/integration/policy_document.h"
#include "tests/support/policy_database.h"
#include "tests/support/staged_install.h"
#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

namespace engb::test {

struct Alert {
  int type = 0;
  std::string text;
};

class BridgeRun : public testing::Test {
 protected:
  static constexpr int kKivPort = 17110;
  static constexpr int kControlPort = 17111;

  // Subclasses adjust the document or the settings before calling Start.
  void SetUp() override;
  void TearDown() override;

  // Loads the document, starts cmsim, kivsim and the service, logs kivsim in.
  void Start(bool logIn = true);
  void StopService();

  // kivsim one-shot verbs (control port added); the event files by name.
  ChildResult Kivsim(const std::wstring& arguments);
  // asIs: without kivsim's checks, for commands that Kiv should never send.
  ChildResult SendEvent(const std::string& json, bool asIs = false);
  ChildResult SendEventFile(const std::wstring& name);
  void SetReplies(const std::string& json);

  // What the sides recorded.
  std::vector<Alert> Alerts() const;
  std::vector<std::string> KivCommands() const;       // plain texts of "/secured" requests
  std::vector<std::string> ServiceMessages() const;   // the service's log, without prefixes
  std::vector<std::string> Journal(const std::wstring& library) const;
  bool Logged(const std::string& message) const;
  size_t CountLogged(const std::string& prefix) const;
  size_t CountJournal(const std::wstring& library, const std::string& fragment) const;

  // Posts to the service window; WM_TIMER with an id fires a timer now.
  void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void FireTimer(UINT_PTR id) { Post(WM_TIMER, id); }

  PolicyDocument document_;
  std::unique_ptr<StagedInstall> install_;
  std::unique_ptr<PolicyDatabase> db_;
  TempDir work_;
  std::unique_ptr<Child> cmsim_;
  std::unique_ptr<Child> kivsim_;
  std::unique_ptr<Child> service_;
  HWND window_ = nullptr;
};

}  // namespace engb::test
