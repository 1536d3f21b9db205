// Deskwatch's command line: whoever starts the program (the Run entry, the
// desktop icon, a user, another program) chooses it.
//
// Input: the command line as UTF-16 code units, two bytes each (little
// endian; an odd last byte is dropped).
//
// Checks:
//  - the desktop-icon run is chosen exactly when "desktop_icon" is in the
//    line, the hiding of the antivirus tray only when "hide_zelto_tray_icon"
//    is and "desktop_icon" is not; "open" and "help" count only in a
//    desktop-icon run, and then exactly when they are in the line;
//  - text added before or after the line never takes a choice back.
#include "fuzz/support/fuzz_check.h"
#include "tray/core/command_line.h"

#include <string>

using namespace engb::tray;

namespace {

bool Has(const std::wstring& line, const wchar_t* word) { return line.find(word) != std::wstring::npos; }

void CheckRequest(const std::wstring& line, const StartRequest& request) {
  const bool desktopIcon = Has(line, L"desktop_icon");
  FUZZ_CHECK((request.mode == StartMode::DesktopIcon) == desktopIcon);
  FUZZ_CHECK((request.mode == StartMode::HideZeltoTrayIcon) == (!desktopIcon && Has(line, L"hide_zelto_tray_icon")));
  FUZZ_CHECK(request.open == (desktopIcon && Has(line, L"open")));
  FUZZ_CHECK(request.help == (desktopIcon && Has(line, L"help")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring line;
  for (std::size_t i = 0; i + 1 < size; i += 2) line.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
  const StartRequest request = ParseCommandLine(line);
  CheckRequest(line, request);

  const std::wstring longer = L"\"C:\\Program Files (x86)\\Deskwatch.exe\" " + line + L" x";
  const StartRequest again = ParseCommandLine(longer);
  CheckRequest(longer, again);
  if (request.mode == StartMode::DesktopIcon) FUZZ_CHECK(again.mode == StartMode::DesktopIcon);
  FUZZ_CHECK(again.open >= request.open && again.help >= request.help);
  return 0;
}
