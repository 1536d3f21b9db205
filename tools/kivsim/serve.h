// "kivsim serve": Kiv's loopback server and the control interface, until a
// quit request or Ctrl+C.
#pragma once

#include "tools/kivsim/core/command_line.h"

namespace engb::kivsim {

// The exit code: kExitOk after a quit, kExitFailed when serving cannot start.
int RunServe(const Options& options);

}  // namespace engb::kivsim
