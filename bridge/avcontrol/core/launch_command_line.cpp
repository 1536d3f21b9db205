/*
 * Text only: C:\A b\c.exe becomes "C:\A b\c.exe" followed by the argument.
 */
#include "bridge/avcontrol/core/launch_command_line.h"

namespace engb::avcontrol {

std::wstring LaunchCommandLine(const std::wstring& programPath) {
  return L"\"" + programPath + L"\"" + L" " + L" -a";
}

}  // namespace engb::avcontrol
