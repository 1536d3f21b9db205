/*
 * Builds product paths from registry values and probes the disk for files. GetInstallDirectory
 * joins Program Files with the result of GetProgramFilesSubfolder, and both FindInInstallDirectory
 * and IsPolicyLibraryPresent start from that folder. Only the product key is cached; the subfolder
 * is read again on each call.
 */
#include "common/install_locations.h"

#include "common/win/module_path.h"
#include "common/win/registry.h"
#include "common/win/unique_handle.h"

#include <shlobj.h>
#include <io.h>

#include <cwchar>

using namespace engb;

namespace {

// Copies text into a fixed buffer of `chars` characters, cutting it if needed.
void CopyBounded(wchar_t* destination, size_t chars, const std::wstring& text) {
  // Needs chars of at least 1, since one place is kept for the terminator: with 260, a text of 300
  // characters keeps its first 259.
  const size_t n = text.size() < chars ? text.size() : chars - 1;
  std::wmemcpy(destination, text.data(), n);
  destination[n] = L'\0';
}

std::wstring ReadProductKey() {
  auto key = ReadHklmString32(kInstallRecordKey, kValueProductKey, kProductKeyChars * sizeof(wchar_t));
  return key ? *key : std::wstring(kDefaultProductKey);
}

}  // namespace

const wchar_t* GetProductRegistryKey() {
  // Initialised once, even with concurrent first callers; being static, it keeps the returned
  // pointer valid after the call.
  static const std::wstring cached = ReadProductKey();
  return cached.c_str();
}

bool GetProgramFilesSubfolder(wchar_t* buffer) {
  auto value = ReadHklmString32(kInstallRecordKey, kValueProgramFilesSubfolder, kPathChars * sizeof(wchar_t));
  CopyBounded(buffer, kPathChars, value ? *value : std::wstring(kDefaultProgramFilesSubfolder));
  return true;
}

std::wstring GetInstallDirectory() {
  wchar_t programFiles[MAX_PATH] = L"";
  ::SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILESX86, FALSE);
  wchar_t subfolder[kPathChars];
  GetProgramFilesSubfolder(subfolder);
  // No separator is added, so the subfolder must bring its own backslashes at both ends, as the
  // default does.
  return std::wstring(programFiles) + subfolder;
}

bool FileExists(const wchar_t* path) {
  WIN32_FIND_DATAW data;
  // Directories match too, and wildcards in the last path component are expanded.
  unique_find find(::FindFirstFileW(path, &data));
  return static_cast<bool>(find);
}

bool FindInInstallDirectory(wchar_t* destination, const wchar_t* relativePath) {
  const std::wstring path = GetInstallDirectory() + relativePath;
  CopyBounded(destination, kPathChars, path);
  // A path cut to fit the destination names some other file.
  return path.size() < kPathChars && ::_waccess(destination, 0) == 0;
}

bool IsPolicyLibraryPresent() {
  static constexpr wchar_t kPolicyLibrary[] = L"Rulestore.dll";
  if (FileExists((GetInstallDirectory() + kPolicyLibrary).c_str())) return true;
  const std::wstring here = FolderOf(GetModulePath());
  // With an empty folder, the bare name would be looked up in the current directory.
  return !here.empty() && FileExists((here + kPolicyLibrary).c_str());
}
