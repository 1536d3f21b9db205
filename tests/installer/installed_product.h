// The product as the setup program leaves it on this machine, seen from
// inside the Wine prefix (or Windows) it was installed into: the setup
// program and its uninstaller run as a user runs them, and every check reads
// what Windows holds (the service control manager, windows, files, the
// registry in the view the programs use).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace engb::test {

// Names the setup program writes; the programs read the same ones.
inline constexpr wchar_t kInstallRecordKey[] =
    L"SOFTWARE\\Classes\\CLSID\\{3F9D2A64-1B7C-4E05-8A3D-6C2E9B17F048}\\162";
inline constexpr wchar_t kInstallRecordClsidKey[] = L"SOFTWARE\\Classes\\CLSID\\{3F9D2A64-1B7C-4E05-8A3D-6C2E9B17F048}";
inline constexpr wchar_t kProductKey[] = L"SOFTWARE\\QUENVAR Software\\Halvorn";
inline constexpr wchar_t kProductKeyParent[] = L"SOFTWARE\\QUENVAR Software";
inline constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Halvorn";
inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValue[] = L"Deskwatch";
inline constexpr wchar_t kServiceName[] = L"Engbridge";
inline constexpr wchar_t kTrayWindow[] = L"_TLVN_TRAY_";
inline constexpr wchar_t kDefaultSubfolder[] = L"\\QUENVAR Software\\Halvorn\\";

// The setup program under test (ENGB_SETUP, a Windows path).
std::wstring SetupProgram();

// Runs the setup program with arguments to its end; its exit code.
std::optional<DWORD> RunSetup(const std::wstring& arguments);

// Starts the uninstaller the way "Apps and features" does (it copies itself
// away and ends at once) and waits until its work is done: the uninstall
// entry and the install record are gone, and with /PURGE the data folder too.
// installFolder lies below ProgramFilesX86() and ends with a backslash.
bool RunUninstaller(const std::wstring& installFolder, const std::wstring& arguments);

// Folders; all end with a backslash.
std::wstring ProgramFilesX86();
std::wstring CommonAppData();

// The service's state (SERVICE_RUNNING ...); nothing when it is not registered.
std::optional<DWORD> ServiceState();
std::wstring ServiceBinaryPath();
bool SetServiceRunning(bool running);

// The window of a running tray in this session, and the program it runs.
HWND FindTray();
std::wstring ProcessImageOfWindow(HWND window);

// Registry values under HKLM; view: KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0 (the
// programs' own view: this test is built for the same architecture).
bool KeyExists(REGSAM view, const std::wstring& key);
std::optional<std::wstring> ReadText(REGSAM view, const std::wstring& key, const wchar_t* name);
std::optional<DWORD> ReadDword(REGSAM view, const std::wstring& key, const wchar_t* name);
std::optional<ULONGLONG> ReadQword(REGSAM view, const std::wstring& key, const wchar_t* name);

bool PathExists(const std::wstring& path);

// The access mask BUILTIN\Users holds on path through an ACE of its own
// (not inherited) with these inheritance flags; nothing when there is none.
std::optional<DWORD> ExplicitUsersAccess(const std::wstring& path, BYTE inheritanceFlags);
// Sets the access list given in SDDL on path (keeping what it inherits), the
// way the setup program does; true when that call succeeded.
bool SetExplicitAccess(const std::wstring& path, const wchar_t* sddl);
// The same through an inherited ACE.
std::optional<DWORD> InheritedUsersAccess(const std::wstring& path);

}  // namespace engb::test
