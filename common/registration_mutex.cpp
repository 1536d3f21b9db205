/*
 * Names a mutex after a process id and creates it for the current process; id 4780 gives
 * "_tolvane_12ac_tolvane_".
 */
#include "common/registration_mutex.h"

#include <cwchar>

namespace engb {

std::wstring RegistrationMutexName(DWORD processId) {
  wchar_t name[80];
  std::swprintf(name, 80, L"_tolvane_%lx_tolvane_", static_cast<unsigned long>(processId));
  return name;
}

unique_handle CreateRegistrationMutex() {
  return unique_handle(::CreateMutexW(nullptr, FALSE, RegistrationMutexName(::GetCurrentProcessId()).c_str()));
}

}  // namespace engb
