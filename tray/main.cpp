// Deskwatch: the tray application of every interactive session.
//
//   Deskwatch.exe                         the tray: icon, menu, popups, pipes
//   Deskwatch.exe desktop_icon [open] [help]
//                                         opens the antivirus (or the
//                                         management portal) and the help
//   Deskwatch.exe hide_zelto_tray_icon    hides the antivirus tray's icon
#include "common/brand_info.h"
#include "tray/program_actions.h"
#include "tray/tray_app.h"

#include <windows.h>

extern const char kLogProgramTag[] = "Deskwatch > ";

namespace {

// The brand block is mapped before the entry point runs.
const bool g_brandMapped = InitBrandInfo();

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  return engb::tray::RunDeskwatch(commandLine, engb::tray::ProgramActions());
}
