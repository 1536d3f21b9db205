/*
 * Finds a module's path by enlarging the buffer until the path fits, and cuts a path back to its
 * folder.
 */
#include "common/win/module_path.h"

namespace engb {

std::wstring GetModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    // A truncated path returns the full buffer size, so only a smaller n is complete. The buffer
    // grows from 260 to 520, then 1040 characters.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // truncated: grow and retry
  }
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace engb
