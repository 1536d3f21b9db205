// Starts a program hidden in an interactive user's session with the argument
// "-a": under the session user's token when the service runs as SYSTEM,
// otherwise as a plain child process. sessionId -1 means the active console
// session. Non-zero on success; every failure is logged.
#pragma once

#include <windows.h>

BOOL LaunchProcess(const wchar_t* programPath, DWORD sessionId);
