// Loading libraries of the Windows system folder.
//
// The auto-proxy engine's libraries (jsproxy.dll, wininet.dll) are loaded by
// name at the moment of use and freed afterwards. They are taken from the
// system folder only, never from the application folder, the current folder
// or the PATH, where a planted copy would run inside the tray.
#pragma once

#include "common/win/unique_handle.h"

namespace engb::detect {

// The library of that file name from the system folder; empty on failure,
// with GetLastError() telling why.
unique_hmodule LoadSystemLibrary(const wchar_t* name);

// Replaces how LoadSystemLibrary loads libraries for the whole process (null
// restores the system folder). Tests use it to take a library away or to
// put their own in its place.
using SystemLibraryLoader = HMODULE (*)(const wchar_t* name);
void SetSystemLibraryLoader(SystemLibraryLoader loader);

}  // namespace engb::detect
