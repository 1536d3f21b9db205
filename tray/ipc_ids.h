// The pipe messages between the tray application and the agent's services:
// pipe names, message ids and what each one carries. Shared by the tray, the
// stand-ins and cmsim, so each id and name is written once.
#pragma once

#include <cstdint>

namespace engb::tray {

inline constexpr wchar_t kClientManagerPipe[] = L"\\\\.\\pipe\\_tolvane_pipelink_clientmanager_";
inline constexpr wchar_t kWebFilterPipe[] = L"\\\\.\\pipe\\_tolvane_pipelink_webfilter_";

enum IpcMessageId : std::uint16_t {
  // Sent by the tray (all to the client manager except ID_CLEAR_CACHE).
  ID_REAUTHENTICATE = 4,                    // no data
  ID_USER_LOGIN_DETAILS = 35,               // UTF-16 user name + 0, UTF-8 browser path + 0
  ID_CLEAR_CACHE = 36,                      // no data; web-filter pipe
  ID_AUTO_UPGRADE_ACCEPTED = 40,            // no data
  ID_PERFORM_DEVICE_DETECTION = 45,         // no data
  ID_QUERY_NETWORK_IN_USE = 46,             // waits; reply: no data or first byte 1 = in use
  ID_USE_CURRENT_NETWORK = 47,              // no data
  ID_REMOTE_IT_USER_CONSENT_RESPONSE = 50,  // the request of 49, first byte replaced
  ID_FORWARD_TRAY_REQUEST = 52,             // wParam, lParam: 32 bits each
  ID_FORWARD_COPYDATA = 53,                 // the copy-data bytes (size: low 16 bits)
  ID_SET_ALLOW_REMOTE_CONNECTION = 54,      // 1 byte
  ID_PREPARE_ONLINE_BACKUP = 55,            // waits; reply released unread

  // Handled by the tray.
  ID_WEBFILTER_REQUEST_5 = 5,               // web-filter requests, passed to the
  ID_WEBFILTER_REQUEST_7 = 7,               // web-filter library
  ID_WEBFILTER_REQUEST_9 = 9,
  ID_WEBFILTER_REQUEST_37 = 37,
  ID_SHOW_NOTIFICATION = 11,                // popup: texts, link, size, time, id, skip flag
  ID_SETTINGS_CHANGED = 27,                 // 32-bit word; bit 4: proxy refresh
  ID_AUTO_UPGRADE_PROMPT = 39,
  ID_SHOW_NOTICE = 43,                      // string notice 233
  ID_NETWORK_REQUEST = 46,                  // inbound 46: answer with 47
  ID_RESTART_OR_SHUTDOWN = 48,              // 32-bit ExitWindowsEx flags
  ID_REMOTE_IT_USER_CONSENT_REQUEST = 49,   // narrow request text
  ID_LOCK_WORKSTATION = 51,
};

}  // namespace engb::tray
