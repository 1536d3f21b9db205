// Typed GetProcAddress: the export as a function pointer of type Fn, or null.
#pragma once

#include <windows.h>

namespace engb {

template <typename Fn>
Fn GetProc(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace engb
