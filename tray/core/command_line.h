// What the tray application's command line asks for. The line is searched for
// substrings (case-sensitive; position and separators do not matter).
#pragma once

#include <string_view>

namespace engb::tray {

enum class StartMode {
  DesktopIcon,        // "desktop_icon": open pages, no window
  HideZeltoTrayIcon,  // "hide_zelto_tray_icon": tell the antivirus tray to hide
  Tray,               // anything else: the normal tray run
};

struct StartRequest {
  StartMode mode = StartMode::Tray;
  bool open = false;  // desktop_icon: the antivirus UI, else the management portal
  bool help = false;  // desktop_icon: the online help
};

StartRequest ParseCommandLine(std::wstring_view commandLine);

}  // namespace engb::tray
