// A staged Deskwatch installation for tests: the program, the libraries it
// links and loads (the reporting library too), the resource library in
// English and German, the tray icon file, startrecorder as the antivirus
// user interface, a policy database of its own, and helpers that start the
// tray and find its windows.
#pragma once

#include "tests/support/cmsim_pipes.h"
#include "tests/support/policy_database.h"
#include "tests/support/staged_install.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engb::test {

// The files a tray installation needs, relative to the installation folder.
std::vector<std::wstring> TrayFiles(bool withResources = true);

// Waits until a started tray shows its main window (stored in *window) and
// both its clients are connected to cmsim; on failure, says which did not
// happen, whether the tray still runs, and the installation's log.
testing::AssertionResult WaitUntilTrayReady(const Child& tray, const CmsimPipes& cmsim, const StagedInstall& install,
                                            HWND* window);

class TrayInstall {
 public:
  explicit TrayInstall(const std::wstring& name, bool withResources = true);

  StagedInstall& staged() { return staged_; }
  PolicyDatabase& policy() { return policy_; }

  // The antivirus user interface (a copy of startrecorder) is present or not.
  void SetAntivirusUi(bool present);
  // Command lines the antivirus user interface was started with.
  std::vector<std::string> AntivirusUiStarts() const;

  // Starts Deskwatch.exe in the installation folder.
  std::unique_ptr<Child> Start(const std::wstring& arguments = {});
  // WaitUntilTrayReady for a tray started from this installation.
  testing::AssertionResult WaitUntilReady(const Child& tray, const CmsimPipes& cmsim, HWND* window) {
    return WaitUntilTrayReady(tray, cmsim, staged_, window);
  }

 private:
  StagedInstall staged_;
  PolicyDatabase policy_;
  std::wstring avUi_;
};

// The tray's main window once it exists (null when it did not appear in time).
HWND WaitForTrayWindow(DWORD timeoutMs = 20000);
// Waits until no tray main window exists any more.
bool WaitForNoTrayWindow(DWORD timeoutMs = 20000);

// The icons the shell's notification area shows, counted on the screen; -1
// when the screen cannot be read.
int ShellIconCount();
// The taskbar that shows the icons, with the centre of the first icon (the
// rightmost) in the taskbar's client and in screen coordinates; null while no
// taskbar shows.
HWND ShellIconSpot(POINT* client, POINT* screen);

// Waits for a top-level window of the given class (and title, when given) of
// any process; null when none appeared in time.
HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs = 10000);

}  // namespace engb::test
