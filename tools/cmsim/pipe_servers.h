// cmsim's pipe servers: the client manager's and the web filter's pipes as
// the tray sees them, on Pipelink.dll's server side.
//
// Every message a tray sends is journaled with its bytes in hex:
//   {"op":"message","pipe":"clientmanager","connection":1,"session":1,"id":46,
//    "wait":1,"size":0,"data":"","answered":true,"reply":"01"}
// as is every connection ("connected"/"disconnected" with "client_pid")
// and every message sent to a tray from cmsim's command line ("sent", with
// "delivered" and, for a message that waits, "answered", "result", "reply").
//
// Answers to messages that wait: ID_QUERY_NETWORK_IN_USE gets the configured
// answer (in-use: one byte 1, not-in-use: one byte 0, none: no reply at all);
// every other id gets an empty reply.
#pragma once

#include "tools/cmsim/options.h"

#include <string>

namespace cmsim {

enum class NetworkAnswer { InUse, NotInUse, None };

std::optional<NetworkAnswer> ParseNetworkAnswer(const std::wstring& text);

// Starts both servers; false (with a message on standard error) when a pipe
// cannot be created.
bool StartPipeServers(const std::wstring& journal, NetworkAnswer answer);
void StopPipeServers();

void SetNetworkAnswer(NetworkAnswer answer);

// Sends one message per data block of options (one without data when there
// is none) to the newest tray on the chosen pipe. True when every message
// was delivered and, with --wait, answered.
bool SendToTray(const Options& options);

}  // namespace cmsim
