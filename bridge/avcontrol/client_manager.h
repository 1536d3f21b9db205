// The service's only way to hand an alert to the agent's client manager: a
// WM_COPYDATA message to its window "_XMPP_AUTH_SERVICE_" with the alert
// event type as dwData and the text (with its terminator) as the data.
//
// The message is sent synchronously, but a client manager that hangs does not
// hold the sender (a connection thread or the service window) for ever: the
// send gives up when the window is not responding, or after 30 seconds.
#pragma once

#include <windows.h>

inline constexpr wchar_t kClientManagerWindow[] = L"_XMPP_AUTH_SERVICE_";
inline constexpr UINT kClientManagerSendTimeoutMs = 30000;

// True when the client manager took the message; failures are logged.
bool PostToClientManager(short alertType, const char* text);
