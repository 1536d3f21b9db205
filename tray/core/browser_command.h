// The default web browser's program, from the open command of its
// registered class ("\"c:\\program files\\browser\\browser.exe\" -osint -url
// \"%1\"").
#pragma once

#include <string>
#include <string_view>

namespace engb::tray {

// command is already lower-cased: one leading double quote is dropped, and
// the text is cut after the last ".exe" (kept whole when there is none).
std::wstring BrowserPathFromCommand(std::wstring_view command);

}  // namespace engb::tray
