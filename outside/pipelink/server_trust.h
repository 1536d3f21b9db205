// Who may serve a pipe that a client connects to: a process running as
// LocalSystem (the agent's services) or as the client's own account. A pipe
// whose server runs as anyone else may be a squatter waiting for the tray's
// messages, and is refused.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace pipelink {

using SidBytes = std::vector<BYTE>;

// The user of a process's token; empty when it cannot be read.
SidBytes ProcessUser(DWORD processId);

// The user of this process's token; empty when it cannot be read.
SidBytes CurrentUser();

// The decision on the token users: LocalSystem, or the same account as the
// client. Invalid or missing SIDs are never trusted.
bool IsTrustedServerUser(const SidBytes& serverUser, const SidBytes& clientUser);

// "S-1-5-18" and the like; empty for an invalid SID.
std::wstring SidText(const SidBytes& sid);

}  // namespace pipelink
