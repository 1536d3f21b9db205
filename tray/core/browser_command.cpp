/*
 * Cuts after the last ".exe", which also drops a closing quote and the arguments: "c:\b.exe" -url
 * gives c:\b.exe.
 */
#include "tray/core/browser_command.h"

namespace engb::tray {

std::wstring BrowserPathFromCommand(std::wstring_view command) {
  if (!command.empty() && command.front() == L'"') command.remove_prefix(1);
  const size_t exe = command.rfind(L".exe");
  if (exe != std::wstring_view::npos) command = command.substr(0, exe + 4);
  return std::wstring(command);
}

}  // namespace engb::tray
