// The process's localized resource module: loaded once when the program
// starts (LoadLocalizedResources), used for every string, dialog, menu and
// icon of the user interface, and freed when the program shuts down.
//
// Set and freed by the thread that starts and stops the program; other
// threads only read it while it is set.
#pragma once

#include <windows.h>

namespace engb {

// The module, or null when none is loaded.
HMODULE GetResourceModule();

// Takes ownership of module (may be null); one held before is freed.
void SetResourceModule(HMODULE module);

// Frees the module if there is one and clears the handle.
void FreeResourceModule();

}  // namespace engb
