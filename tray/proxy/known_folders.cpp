/*
 * Looks up the user's shell folders and searches the file system for proxy detection. Failures
 * come back as an empty string or false, so callers test the result and get no error code.
 */
#include "tray/proxy/known_folders.h"

#include "common/win/unique_handle.h"

#include <shlobj.h>

#include <cwchar>

namespace engb::detect {

namespace {

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH];
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

}  // namespace

std::wstring RoamingAppDataFolder() { return ShellFolder(CSIDL_APPDATA); }

// CSIDL_FLAG_CREATE makes the shell create the folder; the roaming one is only looked up.
std::wstring LocalAppDataFolder() { return ShellFolder(CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE); }

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring FirstEntry(const std::wstring& folder, const wchar_t* pattern) {
  std::wstring search = folder;
  if (!search.empty() && search.back() != L'\\') search += L'\\';
  search += pattern;
  WIN32_FIND_DATAW entry;
  unique_find find(::FindFirstFileW(search.c_str(), &entry));
  if (!find) return {};
  // FindFirstFileW has already filled in an entry, so it is tested before FindNextFileW overwrites
  // it.
  do {
    if (std::wcscmp(entry.cFileName, L".") != 0 && std::wcscmp(entry.cFileName, L"..") != 0) return entry.cFileName;
  } while (::FindNextFileW(find.get(), &entry));
  return {};
}

}  // namespace engb::detect
