// Pipe operations on handles opened for overlapped I/O, so that one thread
// can read while another writes and a stop event can end any wait. An
// operation that does not finish is cancelled, and its completion awaited,
// before the call returns: the buffer is never touched afterwards.
#pragma once

#include <windows.h>

namespace pipelink {

enum class IoResult { Done, MoreData, Stopped, TimedOut, Failed };

// Reads one message (or, with MoreData, the first size bytes of a longer one).
// stop may be null. error receives the Win32 error of a failure.
IoResult ReadMessage(HANDLE pipe, void* buffer, DWORD size, HANDLE stop, DWORD timeoutMs, DWORD* bytes,
                     DWORD* error);

// Writes one message whole.
IoResult WriteMessage(HANDLE pipe, const void* data, DWORD size, HANDLE stop, DWORD timeoutMs, DWORD* error);

// Waits for a client on a server instance.
IoResult AcceptClient(HANDLE pipe, HANDLE stop, DWORD* error);

}  // namespace pipelink
