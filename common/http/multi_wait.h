// One wait on the sockets of a libcurl multi handle, as the HTTP client and
// the tray's script downloads run their transfers.
//
// The wait watches libcurl's sockets plus an optional wake-up socket of the
// caller (an unconnected socket that is part of every wait, so that closing
// it from another thread ends the wait at once).
#pragma once

#include <winsock2.h>

#include <curl/curl.h>

enum class MultiWait {
  FdsetFailed,  // curl_multi_fdset failed (its code in *fdsetResult)
  NoSocket,     // libcurl had no socket to wait on: slept 100 ms instead
  Failed,       // select failed
  TimedOut,     // nothing happened within the time-out
  Ready,        // a socket is ready
};

// Waits at most timeoutMs for a socket of multi (or wakeUp, when valid).
// Connect failures, which Windows reports only in the exception set, end the
// wait too.
MultiWait WaitOnMulti(CURLM* multi, SOCKET wakeUp, unsigned long timeoutMs, CURLMcode* fdsetResult = nullptr);
