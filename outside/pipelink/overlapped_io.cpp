/*
 * Runs each pipe operation as an overlapped call with its own event and turns the outcome into an
 * IoResult. ReadMessage, WriteMessage and AcceptClient start the operation, and Finish waits for
 * it. Finish reads GetLastError first, so no other API call may come between a failed start and
 * Finish.
 */
#include "outside/pipelink/overlapped_io.h"

#include "common/win/unique_handle.h"

namespace pipelink {
namespace {

// Finishes an operation that was started with overlapped: waits for it, the
// stop event or the time-out, and cancels it in the last two cases.
IoResult Finish(HANDLE pipe, OVERLAPPED* overlapped, BOOL started, HANDLE stop, DWORD timeoutMs, DWORD* bytes,
                DWORD* error) {
  DWORD transferred = 0;
  if (!started) {
    const DWORD code = ::GetLastError();
    // A message longer than the buffer is reported as an error code, though the buffer has been
    // filled. The rest of the message stays in the pipe for the next read.
    if (code == ERROR_MORE_DATA) {
      ::GetOverlappedResult(pipe, overlapped, &transferred, FALSE);
      if (bytes != nullptr) *bytes = transferred;
      return IoResult::MoreData;
    }
    if (code != ERROR_IO_PENDING) {
      *error = code;
      return IoResult::Failed;
    }
    // The operation's event comes first because the lowest signalled index wins: if it completes
    // just as stop is set, its result is still delivered.
    HANDLE waits[2] = {overlapped->hEvent, stop};
    const DWORD waited = ::WaitForMultipleObjects(stop != nullptr ? 2 : 1, waits, FALSE, timeoutMs);
    // The OVERLAPPED and its event belong to the calling function, so after the cancel the TRUE
    // below blocks until the system has let go of them. An operation that completes during the
    // cancel still counts as stopped or timed out.
    if (waited != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe, overlapped);
      ::GetOverlappedResult(pipe, overlapped, &transferred, TRUE);
      *error = ERROR_OPERATION_ABORTED;
      return waited == WAIT_OBJECT_0 + 1 ? IoResult::Stopped : IoResult::TimedOut;
    }
  }
  if (!::GetOverlappedResult(pipe, overlapped, &transferred, FALSE)) {
    const DWORD code = ::GetLastError();
    if (bytes != nullptr) *bytes = transferred;
    if (code == ERROR_MORE_DATA) return IoResult::MoreData;
    *error = code;
    return IoResult::Failed;
  }
  if (bytes != nullptr) *bytes = transferred;
  return IoResult::Done;
}

}  // namespace

IoResult ReadMessage(HANDLE pipe, void* buffer, DWORD size, HANDLE stop, DWORD timeoutMs, DWORD* bytes,
                     DWORD* error) {
  engb::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) {
    *error = ::GetLastError();
    return IoResult::Failed;
  }
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  *bytes = 0;
  // The byte count is passed as null because an overlapped read may still be pending here; Finish
  // fetches the count later.
  const BOOL started = ::ReadFile(pipe, buffer, size, nullptr, &overlapped);
  return Finish(pipe, &overlapped, started, stop, timeoutMs, bytes, error);
}

IoResult WriteMessage(HANDLE pipe, const void* data, DWORD size, HANDLE stop, DWORD timeoutMs, DWORD* error) {
  engb::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) {
    *error = ::GetLastError();
    return IoResult::Failed;
  }
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  DWORD written = 0;
  const BOOL started = ::WriteFile(pipe, data, size, nullptr, &overlapped);
  const IoResult result = Finish(pipe, &overlapped, started, stop, timeoutMs, &written, error);
  // A short write would leave the receiver with a cut message, so it becomes a failure.
  if (result == IoResult::Done && written != size) {
    *error = ERROR_WRITE_FAULT;
    return IoResult::Failed;
  }
  return result;
}

IoResult AcceptClient(HANDLE pipe, HANDLE stop, DWORD* error) {
  engb::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) {
    *error = ::GetLastError();
    return IoResult::Failed;
  }
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  if (::ConnectNamedPipe(pipe, &overlapped)) return IoResult::Done;
  // A client that came between CreateNamedPipe and ConnectNamedPipe.
  if (::GetLastError() == ERROR_PIPE_CONNECTED) return IoResult::Done;
  // An overlapped ConnectNamedPipe normally returns FALSE with ERROR_IO_PENDING. Passing FALSE
  // sends Finish to that code, and INFINITE leaves the stop event as the way to end the wait for a
  // client.
  return Finish(pipe, &overlapped, FALSE, stop, INFINITE, nullptr, error);
}

}  // namespace pipelink
