#include "common/http/multi_wait.h"

#include <windows.h>

namespace {

constexpr DWORD kIdleSleepMs = 100;

// Adds socket to set unless it is there already or the set is full.
void AddToSet(SOCKET socket, fd_set* set) {
  if (!FD_ISSET(socket, set) && set->fd_count < FD_SETSIZE) FD_SET(socket, set);
}

}  // namespace

MultiWait WaitOnMulti(CURLM* multi, SOCKET wakeUp, unsigned long timeoutMs, CURLMcode* fdsetResult) {
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  int highest = -1;
  const CURLMcode result = curl_multi_fdset(multi, &readable, &writable, &failed, &highest);
  if (fdsetResult != nullptr) *fdsetResult = result;
  if (result != CURLM_OK) return MultiWait::FdsetFailed;
  if (highest == -1) {
    ::Sleep(kIdleSleepMs);
    return MultiWait::NoSocket;
  }
  // Windows reports a connect that failed (refused, unreachable) only in the
  // exception set, which libcurl leaves empty: without this, every failed
  // connect would wait out the whole time-out.
  for (u_int i = 0; i < writable.fd_count; ++i) AddToSet(writable.fd_array[i], &failed);
  if (wakeUp != INVALID_SOCKET) {
    AddToSet(wakeUp, &readable);
    AddToSet(wakeUp, &writable);
    AddToSet(wakeUp, &failed);
  }
  timeval timeout{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
  const int ready = ::select(highest + 1, &readable, &writable, &failed, &timeout);
  if (ready < 0) return MultiWait::Failed;
  return ready == 0 ? MultiWait::TimedOut : MultiWait::Ready;
}
