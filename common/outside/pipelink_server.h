// Server side of Pipelink.dll, for the programs that play the agent's
// services (the client manager and the web filter) towards the tray.
//
// Life: StartServer creates the pipe (the first instance, so a name another
// process already holds is an error) and accepts clients on a library thread
// until StopServer. Each connected client gets a connection number; messages
// from it arrive on a library thread of that connection, in order.
//
// Pipes are created with an explicit access list (LocalSystem,
// Administrators and the server's own account: everything; Authenticated
// Users: read, write data and attributes, but never the right to create
// further instances), and remote clients are rejected.
#pragma once

#include "common/outside/pipelink.h"

#include <cstdint>

using PipelinkServer = std::uintptr_t;      // 0: no server
using PipelinkConnection = std::uint32_t;   // 0 in SendMsgToClient: the newest connection

// A message from a client. For a message with wait flag 1, reply is a
// zero-filled record whose data points to a buffer of 65,535 bytes of the
// library; the callback writes its answer there (or points data at its own
// bytes, valid until it returns) and sets size. Returning false answers
// "no reply": the client's send fails. reply is null for one-way messages.
using PipelinkServerCallback = bool (*)(void* context, PipelinkConnection connection, IpcMessage* message,
                                        IpcMessage* reply);

// A client connected (connected true) or went away; clientProcessId is the
// client's process.
using PipelinkConnectionCallback = void (*)(void* context, PipelinkConnection connection, bool connected,
                                            std::uint32_t clientProcessId);

#ifdef __cplusplus
extern "C" {
#endif

// 0 on failure (bad arguments, the pipe exists already, no resources).
// onConnection may be null.
PIPELINK_API PipelinkServer __cdecl StartServer(void* context, PipelinkServerCallback callback,
                                                PipelinkConnectionCallback onConnection, const wchar_t* pipeName);

// Closes every connection and the pipe; no callbacks afterwards.
PIPELINK_API void __cdecl StopServer(PipelinkServer server);

// Sends a message to a connected client. With a reply record and wait flag 1
// it returns once the client's answer is in the record (data released with
// FreeMsgData) and result, when not null, holds the client's handler result.
// False when there is no such connection, the send fails, or no answer came.
PIPELINK_API bool __cdecl SendMsgToClient(PipelinkServer server, PipelinkConnection connection,
                                          IpcMessage* message, IpcMessage* reply, int* result);

#ifdef __cplusplus
}
#endif
