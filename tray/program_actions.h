// The tray application's own actions: what its pipe messages and menu
// commands open (popups, dialogs) and run (the proxy refresh, locking the
// workstation).
#pragma once

#include "tray/tray_actions.h"

namespace engb::tray {

ITrayActions& ProgramActions();

}  // namespace engb::tray
