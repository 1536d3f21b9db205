// The per-process registration mutex "_tolvane_<pid in hex>_tolvane_" that the
// agent's services use to recognise a live process of the product.
#pragma once

#include "common/win/unique_handle.h"

#include <string>

namespace engb {

std::wstring RegistrationMutexName(DWORD processId);

// Creates the mutex for this process (default security, not owned).
unique_handle CreateRegistrationMutex();

}  // namespace engb
