// Where the product lives: its registry key, its installation folder, and two
// file-existence helpers.
//
// Everything derives from the install record that the installer leaves under
// a fixed class-identifier key (read through the 32-bit registry view); fixed
// defaults apply when the record or one of its values is missing. The product
// registry key is read once per process and cached.
#pragma once

#include <string>

namespace engb {

// The install record: HKLM\<kInstallRecordKey>, values "RK", "PP" and "PN".
inline constexpr wchar_t kInstallRecordKey[] =
    L"SOFTWARE\\Classes\\CLSID\\{3F9D2A64-1B7C-4E05-8A3D-6C2E9B17F048}\\162";
inline constexpr wchar_t kValueProductKey[] = L"RK";
inline constexpr wchar_t kValueProgramFilesSubfolder[] = L"PP";
inline constexpr wchar_t kValueProductName[] = L"PN";

inline constexpr wchar_t kDefaultProductKey[] = L"SOFTWARE\\QUENVAR Software\\Halvorn";
inline constexpr wchar_t kDefaultProgramFilesSubfolder[] = L"\\QUENVAR Software\\Halvorn\\";
inline constexpr wchar_t kDefaultProductName[] = L"Quenvar Business AeroLume";

// Buffer sizes of the record's values, in characters including the terminator.
inline constexpr unsigned kProductKeyChars = 128;
inline constexpr unsigned kPathChars = 260;
inline constexpr unsigned kProductNameChars = 80;

}  // namespace engb

// The product registry key path, relative to HKEY_LOCAL_MACHINE ("RK").
const wchar_t* GetProductRegistryKey();

// The installation folder below Program Files ("PP"), into a buffer of 260
// characters. Always succeeds (the default fills in).
bool GetProgramFilesSubfolder(wchar_t* buffer /* [260] */);

// The Program Files folder as a 32-bit program sees it, followed by the
// program-files subfolder; ends with a backslash.
std::wstring GetInstallDirectory();

// FindFirstFileW finds something at path.
bool FileExists(const wchar_t* path);

// Writes the installation folder followed by relativePath into destination
// (260 characters) and tells whether that file exists. The written path is
// meant to be used even when it does not.
bool FindInInstallDirectory(wchar_t* destination /* [260] */, const wchar_t* relativePath);

// Rulestore.dll lies in the installation folder or next to the running
// executable.
bool IsPolicyLibraryPresent();
