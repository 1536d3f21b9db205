// CTrayIcon: the product's icon in the notification area, with its tooltip
// (the brand name) and the product menu, whose items follow what is
// installed on the computer, the Ctrl key and the client manager's answer
// about the network.
//
// One object lives for the process (TrayIcon()); the main window creates
// the icon after itself and again after every "TaskbarCreated".
#pragma once

#include "tray/core/menu_plan.h"
#include "tray/system_tray.h"

#include <string>

class CTrayIcon : public CSystemTray {
 public:
  HMENU PrepareMenu(HMENU menu) override;
  UINT GetDefaultCommand(HMENU popup) override;

  // Loads the icon file, and creates the icon with the brand name as tooltip
  // and owner as the target of notifications and commands.
  bool CreateTrayIcon(HWND owner);

  // What the menu depends on, read now (the policy database, the files, the
  // Ctrl key, the client manager).
  static engb::tray::MenuFacts ReadMenuFacts();

 private:
  std::wstring iconPath_;
};

// The process's tray icon.
CTrayIcon& TrayIcon();
