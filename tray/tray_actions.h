// Everything the tray's main window and its pipe messages open or run
// outside the window itself: popups, dialogs, the proxy refresh, locking the
// workstation. The program's own implementation (tray_actions.cpp) calls the
// dialogs and popups; tests of the window give their own.
#pragma once

#include "tray/service_actions.h"

#include <windows.h>

namespace engb::tray {

class ITrayActions : public IServiceActions {
 public:
  virtual void ShowAbout(HWND owner) = 0;           // menu: About (one box at a time)
  virtual void ShowRemoteSessions(HWND owner) = 0;  // menu: remote-support sessions
  virtual void ShowCloudBackup(HWND owner) = 0;     // menu: online backup, once the client manager prepared it

 protected:
  ~ITrayActions() = default;
};

}  // namespace engb::tray
