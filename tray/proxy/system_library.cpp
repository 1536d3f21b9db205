/*
 * Loads a library by bare file name through one replaceable function pointer, which the whole
 * process shares. Without a replacement, the system folder is searched by flag, or by full path
 * where the flag is unknown.
 */
#include "tray/proxy/system_library.h"

#include <atomic>
#include <exception>
#include <string>

namespace engb::detect {

namespace {

std::atomic<SystemLibraryLoader> g_loader{nullptr};

HMODULE LoadFromSystemFolder(const wchar_t* name) {
  HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Other errors, such as a missing file, end here with GetLastError() intact for the caller.
  if (module != nullptr || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // Windows 7 without the search-path update does not know the flag: name
  // the file in the system folder instead.
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  // A buffer that is too small yields the needed size, hence the upper check.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  try {
    const std::wstring path = std::wstring(folder, length) + L"\\" + name;
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  } catch (const std::exception&) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

}  // namespace

unique_hmodule LoadSystemLibrary(const wchar_t* name) {
  // Read once, so a concurrent SetSystemLibraryLoader cannot change the pointer between check and
  // call.
  const SystemLibraryLoader loader = g_loader.load();
  return unique_hmodule(loader != nullptr ? loader(name) : LoadFromSystemFolder(name));
}

void SetSystemLibraryLoader(SystemLibraryLoader loader) { g_loader.store(loader); }

}  // namespace engb::detect
