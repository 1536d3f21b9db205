// The service's only way to hand an alert to the agent's client manager: a
// WM_COPYDATA message to its window "_XMPP_AUTH_SERVICE_" with the alert
// event type as dwData and the text (with its terminator) as the data.
#pragma once

inline constexpr wchar_t kClientManagerWindow[] = L"_XMPP_AUTH_SERVICE_";

// True when the client manager took the message; failures are logged.
bool PostToClientManager(short alertType, const char* text);
