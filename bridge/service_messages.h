// The service window: its name, the messages other threads and processes post
// to it, and its timers. Every timer is one-shot.
#pragma once

#include <windows.h>

namespace engb::bridge {

inline constexpr wchar_t kServiceName[] = L"Engbridge";
inline constexpr wchar_t kServiceEventName[] = L"Engbridge_Service_Event";
inline constexpr wchar_t kServiceWindowName[] = L"_ZELTO_API_WRAPPER_SERVICE_";  // class name and title
inline constexpr wchar_t kDefaultDisplaySuffix[] = L" - Engbridge";
inline constexpr wchar_t kFallbackDisplayName[] = L"QUENVAR AV Wrapper";

enum ServiceMessage : UINT {
  kMsgStartup = 1025,           // first message of the loop: start-up work
  kMsgPolicyChanged = 1030,     // wParam, lParam: what changed
  kMsgAgentOperation = 1037,    // forwarded to the authentication instance
  kMsgStateRefresh = 1113,      // clean-up, then version check
  kMsgAssignSettings = 1117,    // settings assignment, retried on failure
  kMsgCheckVersion = 1118,
  kMsgShieldChange = 1119,      // delayed feature-state comparison
  kMsgRestartAlert = 1120,      // lParam: delay in seconds
  kMsgAutoAcknowledge = 1121,   // wParam: alert event type
};

// wParam of a WM_COPYDATA that carries a JSON command for the engine.
inline constexpr WPARAM kCopyDataEngineCommand = 1077;

enum ServiceTimer : UINT_PTR {
  kTimerShieldChange = 23,
  kTimerRestartAlert = 24,
  kTimerAssignSettingsRetry = 26,
  kTimerVersionRetry = 1047,
};

}  // namespace engb::bridge
