// The one-shot verbs (login, logout, send, replies, relogin-mode, status,
// quit): one request to the control interface of a running "kivsim serve".
// What the request returns goes to standard output, a failure to standard
// error.
#pragma once

#include "tools/kivsim/core/command_line.h"

namespace engb::kivsim {

// kExitOk, kExitFailed (kivsim or the service could not do it, or an input
// file cannot be read), kExitUnreachable (no kivsim at the control port).
int RunClient(const Options& options);

}  // namespace engb::kivsim
