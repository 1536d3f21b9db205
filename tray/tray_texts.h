// Fixed texts of the tray application: log lines and the pages it opens.
#pragma once

namespace engb::tray {

inline constexpr char kLogEndSession[] = "End session received";
inline constexpr char kLogRefusedLink[] = "OpenUrl: not a web page, not opened: %s";
inline constexpr char kLogLogPathTooLong[] = "Log...: the log file's path does not fit the command line";

inline constexpr char kSupportInformationUrl[] = "http://localhost:30861/aerolume/support";

// Keys of the service configuration that name the pages the tray opens.
inline constexpr char kConfigManagementUrl[] = "management_url";
inline constexpr char kConfigEulaUrl[] = "eula_url";
inline constexpr char kConfigOnlineHelp[] = "online_help";

}  // namespace engb::tray
