// The commands of the tray's main window (WM_COMMAND, low word of wParam):
// the items of the menu resource and the items the program inserts.
#pragma once

#include "common/outside/uitext.h"

namespace engb::tray {

enum TrayCommand : unsigned {
  kCmdAbout = IDM_ABOUT,
  kCmdExit = IDM_EXIT,
  kCmdShowLog = 1124,
  kCmdDeviceDetection = 1127,
  kCmdReauthenticate = 1128,
  kCmdClearCache = 1129,
  kCmdUseCurrentNetwork = 1130,
  kCmdRemoteControl = 1131,
  kCmdSupportInformation = 1132,
  kCmdCloudBackup = 1133,
  kCmdManagementConsole = IDM_MANAGEMENT_CONSOLE,
  kCmdLicenceAgreement = IDM_LICENCE_AGREEMENT,
  kCmdOpenAvUi = IDM_OPEN_AV_UI,
};

}  // namespace engb::tray
