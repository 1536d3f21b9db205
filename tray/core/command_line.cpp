/*
 * Tests desktop_icon first, so it wins when both mode words are present; open and help count only
 * in that mode, and other lines keep the default Tray.
 */
#include "tray/core/command_line.h"

namespace engb::tray {

StartRequest ParseCommandLine(std::wstring_view commandLine) {
  auto has = [commandLine](std::wstring_view text) { return commandLine.find(text) != std::wstring_view::npos; };
  StartRequest request;
  if (has(L"desktop_icon")) {
    request.mode = StartMode::DesktopIcon;
    request.open = has(L"open");
    request.help = has(L"help");
  } else if (has(L"hide_zelto_tray_icon")) {
    request.mode = StartMode::HideZeltoTrayIcon;
  }
  return request;
}

}  // namespace engb::tray
