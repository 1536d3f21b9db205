/*
 * Deletes leftover shortcuts and a program folder, then adjusts two uninstall entries in the
 * registry. RunLegacyCleanup finds the shared folders through CommonFolder and leaves the folder
 * tree to RemoveFolder, which calls itself for sub-folders.
 */
#include "bridge/legacy_cleanup.h"

#include "common/outside/corekit.h"
#include "common/win/unique_handle.h"

#include <shlobj.h>

namespace {

constexpr wchar_t kOldShortcut2014[] = L"\\ZELTO 2014.lnk";
constexpr wchar_t kOldShortcut2015[] = L"\\ZELTO 2015.lnk";
constexpr wchar_t kOldProgramsFolder[] = L"\\QUENVAR Software";
constexpr wchar_t kUninstallQuenvar[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quenvar Antivirus";
constexpr wchar_t kUninstallZelto[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZELTO Antivirus";

// An empty result means the lookup failed. Callers must test for it, since appending a name to it
// would give a path at the root of the current drive.
std::wstring CommonFolder(int csidl, bool create) {
  wchar_t path[MAX_PATH] = L"";
  if (!::SHGetSpecialFolderPathW(nullptr, path, csidl, create ? TRUE : FALSE)) return std::wstring();
  return path;
}

bool IsReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

}  // namespace

// A file that was only moved aside keeps its folder non-empty, so the final RemoveDirectoryW fails
// and the folder stays until a later call can delete the file.
void RemoveFolder(const std::wstring& folder, bool recurse) {
  std::wstring path = folder;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || IsReparsePoint(attributes)) return;

  WIN32_FIND_DATAW entry;
  {
    // The inner block closes the search handle before RemoveDirectoryW runs; an open one would
    // keep the directory from going away.
    engb::unique_find find(::FindFirstFileW((path + L"*.*").c_str(), &entry));
    if (find) {
      do {
        const std::wstring name = entry.cFileName;
        // These two entries name the folder itself and its parent, so recursing into them would
        // leave the intended tree.
        if (name == L"." || name == L"..") continue;
        const std::wstring full = path + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          if (recurse && !IsReparsePoint(entry.dwFileAttributes)) RemoveFolder(full, recurse);
        } else if (!::DeleteFileW(full.c_str())) {
          // In use: move it aside so that it can go later.
          const std::wstring aside = full + L".delete";
          ::DeleteFileW(aside.c_str());
          ::MoveFileW(full.c_str(), aside.c_str());
        }
      } while (::FindNextFileW(find.get(), &entry));
    }
  }
  ::RemoveDirectoryW(path.c_str());
}

void RunLegacyCleanup() {
  const std::wstring desktop = CommonFolder(CSIDL_COMMON_DESKTOPDIRECTORY, true);
  // The 2015 shortcut is tried only when deleting the 2014 one fails, which includes its not being
  // there.
  if (!desktop.empty() && !::DeleteFileW((desktop + kOldShortcut2014).c_str())) {
    ::DeleteFileW((desktop + kOldShortcut2015).c_str());
  }
  const std::wstring programs = CommonFolder(CSIDL_COMMON_PROGRAMS, false);
  if (!programs.empty()) RemoveFolder(programs + kOldProgramsFolder, true);
  // The second entry is touched only if the first call returns 0, so the two entries change
  // together or the second keeps its state.
  if (CRegistryTolvane::RenameRegistryEntry(kUninstallQuenvar, L"DisplayName", L"HiddenDisplayName", 0) == 0) {
    CRegistryTolvane::RenameRegistryEntry(kUninstallZelto, L"HiddenDisplayName", L"DisplayName", 0);
  }
}
