// The lines Pipelink.dll writes into the product's log (tag "Pipelink > ").
#pragma once

namespace pipelink::texts {

// These are printf formats: in Microsoft's narrow printf functions %S takes a wide string and %s a
// narrow one. Arguments for %lu are cast to unsigned long by the callers.
inline constexpr char kConnected[] = "Connected to %S (server process %lu)";
inline constexpr char kConnectionLost[] = "Lost the connection to %S";
// The last %S is the SID text of the server's account.
inline constexpr char kRefusedOtherUser[] = "Refused %S: the server process %lu runs as %S, neither LocalSystem nor this user";
// Serves two failures: no server process id, or no user found for that process.
inline constexpr char kRefusedUnknownServer[] = "Refused %S: the server process cannot be identified (error %lu)";
inline constexpr char kRefusedNotMessagePipe[] = "Refused %S: not a message pipe (error %lu)";
inline constexpr char kRefusedNoGreeting[] = "Refused %S: the server did not greet as a Pipelink server";
inline constexpr char kDroppedFrame[] = "Dropped a frame on %S: %s (%lu bytes received)";
inline constexpr char kDroppedOversized[] = "Dropped a frame on %S: longer than %lu bytes";
inline constexpr char kCannotCreatePipe[] = "Cannot create the pipe %S (error %lu)";
inline constexpr char kNoPipeSecurity[] = "Cannot build the access list of the pipe %S (error %lu)";

}  // namespace pipelink::texts
