// The call that ends the Windows session when the client manager asks for a
// restart or a shutdown: ExitWindowsEx.
//
// Test and demo installations set "SessionEndJournal" under the product key
// (HKLM, 32-bit view, writable by administrators only; never written by the
// setup program): the request is then appended to that file as one line,
// {"op":"ExitWindowsEx","flags":<flags>,"reason":<reason>}, and the session
// goes on. Without the value the program calls ExitWindowsEx.
#pragma once

#include "tray/ui/system_shutdown.h"

namespace engb::tray {

inline constexpr wchar_t kSettingSessionEndJournal[] = L"SessionEndJournal";

// ::ExitWindowsEx, or the journal writer when the setting names a file.
ui::ExitWindowsFunction SessionEndCall();

}  // namespace engb::tray
