// Deskwatch's run: the command-line modes, the single-instance rule, the
// start-up and shutdown order around the main window's message loop.
#pragma once

#include "tray/tray_actions.h"

namespace engb::tray {

// Runs the program for its command line; the process's exit code.
int RunDeskwatch(const wchar_t* commandLine, ITrayActions& actions);

}  // namespace engb::tray
