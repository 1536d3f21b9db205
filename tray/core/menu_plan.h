// Which tray menu the user gets: the submenu of the menu resource and the
// items the program inserts into it, from what is installed on the computer,
// the Ctrl key and the client manager's answer about the network.
#pragma once

#include <vector>

namespace engb::tray {

struct MenuFacts {
  bool antivirus = false;       // service 1 installed and its UI program present
  bool secondService = false;   // service 2, or 12 when 2 is not installed
  bool remoteSupport = false;   // service 9
  bool onlineBackup = false;    // service 4 installed and its UI program present
  bool supportInformation = false;
  bool ctrlHeld = false;
  bool networkNotInUse = false;  // the client manager said so
};

struct MenuInsertion {
  unsigned before;     // the item it goes in front of
  unsigned command;
  unsigned stringId;
  const wchar_t* fallbackText;  // when the resource library lacks the string
};

struct MenuPlan {
  int submenu = 0;
  std::vector<MenuInsertion> insertions;  // in insertion order
  bool separatorBeforeAbout = false;      // inserted after the items above
};

MenuPlan PlanTrayMenu(const MenuFacts& facts);

}  // namespace engb::tray
