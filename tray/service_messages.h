// What the tray does with a pipe message from the client manager or the web
// filter (the same for both pipes). Runs on the pipe library's thread for
// messages that wait for a reply, on the user-interface thread for the
// others (ProcessQueuedMessage). Data shorter than a message's layout is
// ignored; so are ids the tray does not know.
//
//   5, 7, 9, 37  passed to the web-filter library when it and its pipe are
//                there (its result is returned); else 0
//   11           service popup        27  proxy refresh when bit 4 is set
//   39           upgrade prompt       43  notice (string 233)
//   46           answered with 47     48  restart or shutdown (flags word)
//   49           consent request      51  lock the workstation
#pragma once

#include "common/outside/pipelink.h"

// reply is the record to fill for a message that waits (null otherwise).
int DispatchServiceMessage(IpcMessage* message, IpcMessage* reply);
