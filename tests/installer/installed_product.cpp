/*
 * Drives the setup program and uninstaller as child processes and reads back what Windows then
 * holds. The readers keep no state: each call looks afresh, so they can be polled until a change
 * shows, as RunUninstaller and SetServiceRunning do. Registry values go through ReadRaw and access
 * checks through UsersAccess; in both, an empty optional means that the wanted thing is not there
 * or could not be read.
 */
#include "tests/installer/installed_product.h"

#include "common/win/registry.h"
#include "common/win/unique_handle.h"
#include "tests/support/win_test_support.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
#include <winsvc.h>

#include <cstdlib>
#include <vector>

namespace engb::test {

namespace {

std::wstring SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  ::SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
  return std::wstring(path) + L"\\";
}

std::optional<std::vector<BYTE>> ReadRaw(REGSAM view, const std::wstring& key, const wchar_t* name,
                                         DWORD* type) {
  unique_hkey handle;
  if (OpenKey(HKEY_LOCAL_MACHINE, key.c_str(), KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD bytes = 0;
  if (::RegQueryValueExW(handle.get(), name, nullptr, type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  std::vector<BYTE> data(bytes);
  if (::RegQueryValueExW(handle.get(), name, nullptr, type, data.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  data.resize(bytes);
  return data;
}

// Finds an access-allowed ACE of BUILTIN\Users that matches.
template <typename Match>
std::optional<DWORD> UsersAccess(const std::wstring& path, Match match) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  BYTE users[SECURITY_MAX_SID_SIZE];
  DWORD usersSize = sizeof users;
  ::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &usersSize);
  std::optional<DWORD> found;
  // dacl may be null, and then nothing is found. The first matching entry wins, and its mask alone
  // is returned, not the sum of several.
  for (DWORD i = 0; dacl && i < dacl->AceCount && !found; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // The type is checked before SidStart is read, because other kinds of ACE may keep something
    // else at that place.
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    if (!::EqualSid(&allowed->SidStart, users)) continue;
    if (match(allowed->Header.AceFlags)) found = allowed->Mask;
  }
  ::LocalFree(descriptor);
  return found;
}

}  // namespace

std::wstring SetupProgram() {
  const char* setup = std::getenv("ENGB_SETUP");
  return setup ? Wide(setup) : std::wstring();
}

std::optional<DWORD> RunSetup(const std::wstring& arguments) {
  Child setup(SetupProgram(), arguments);
  if (!setup.started()) return std::nullopt;
  return setup.Wait(180000);
}

// The path below Program Files is cut out by length: if that folder were "C:\PF\", its 6
// characters would go and "C:\PF\A\B\" would leave "A\B\". A shorter installFolder makes substr
// throw, and one elsewhere gives a wrong data path, which matters only with /PURGE.
bool RunUninstaller(const std::wstring& installFolder, const std::wstring& arguments) {
  Child uninstaller(installFolder + L"Uninstall.exe", arguments);
  if (!uninstaller.started() || !uninstaller.Wait(60000)) return false;
  const bool purge = arguments.find(L"/PURGE") != std::wstring::npos;
  // The data folder has the installation folder's path below Program Files.
  const std::wstring data = CommonAppData() + installFolder.substr(ProgramFilesX86().size());
  return WaitUntil(
      [&] {
        return !KeyExists(0, kUninstallKey) && !KeyExists(KEY_WOW64_32KEY, kInstallRecordKey) &&
               (!purge || !PathExists(data));
      },
      120000);
}

std::wstring ProgramFilesX86() { return SpecialFolder(CSIDL_PROGRAM_FILESX86); }
std::wstring CommonAppData() { return SpecialFolder(CSIDL_COMMON_APPDATA); }

std::optional<DWORD> ServiceState() {
  unique_sc_handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  unique_sc_handle service(manager ? ::OpenServiceW(manager.get(), kServiceName, SERVICE_QUERY_STATUS) : nullptr);
  if (!service) return std::nullopt;
  SERVICE_STATUS status{};
  // 0 is none of the service states, so a failed query differs both from a state and from an
  // unregistered service.
  if (!::QueryServiceStatus(service.get(), &status)) return 0;
  return status.dwCurrentState;
}

std::wstring ServiceBinaryPath() {
  unique_sc_handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  unique_sc_handle service(manager ? ::OpenServiceW(manager.get(), kServiceName, SERVICE_QUERY_CONFIG) : nullptr);
  if (!service) return {};
  DWORD bytes = 0;
  ::QueryServiceConfigW(service.get(), nullptr, 0, &bytes);
  // The call above fails on purpose to learn the size. The buffer holds the structure and also the
  // strings it points to, so the path is copied out before the buffer goes.
  std::vector<BYTE> buffer(bytes);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (bytes == 0 || !::QueryServiceConfigW(service.get(), config, bytes, &bytes)) return {};
  return config->lpBinaryPathName ? config->lpBinaryPathName : L"";
}

bool SetServiceRunning(bool running) {
  unique_sc_handle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  unique_sc_handle service(
      manager ? ::OpenServiceW(manager.get(), kServiceName, SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS)
              : nullptr);
  if (!service) return false;
  const DWORD wanted = running ? SERVICE_RUNNING : SERVICE_STOPPED;
  if (running) {
    ::StartServiceW(service.get(), 0, nullptr);
  } else {
    SERVICE_STATUS status{};
    ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
  }
  // The results of the start and stop calls are not looked at: a service already in the wanted
  // state refuses them, yet passes here.
  return WaitUntil([&] { return ServiceState() == wanted; }, 60000);
}

HWND FindTray() { return ::FindWindowW(kTrayWindow, kTrayWindow); }

std::wstring ProcessImageOfWindow(HWND window) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  wchar_t image[MAX_PATH] = L"";
  DWORD size = MAX_PATH;
  // size goes in as the room in characters. A window that is gone leaves pid 0, which cannot be
  // opened, and gives an empty path.
  if (!process || !::QueryFullProcessImageNameW(process.get(), 0, image, &size)) return {};
  return image;
}

bool KeyExists(REGSAM view, const std::wstring& key) {
  unique_hkey handle;
  return OpenKey(HKEY_LOCAL_MACHINE, key.c_str(), KEY_QUERY_VALUE | view, &handle) == ERROR_SUCCESS;
}

std::optional<std::wstring> ReadText(REGSAM view, const std::wstring& key, const wchar_t* name) {
  DWORD type = 0;
  auto data = ReadRaw(view, key, name, &type);
  if (!data || type != REG_SZ) return std::nullopt;
  // Stored text may or may not end in a null: 8 bytes holding "abc" and a null make 4 characters,
  // and the loop below leaves 3.
  std::wstring text(reinterpret_cast<const wchar_t*>(data->data()), data->size() / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

std::optional<DWORD> ReadDword(REGSAM view, const std::wstring& key, const wchar_t* name) {
  DWORD type = 0;
  auto data = ReadRaw(view, key, name, &type);
  // The type tag does not vouch for the length, so the size is checked before the bytes are read
  // as a DWORD.
  if (!data || type != REG_DWORD || data->size() != sizeof(DWORD)) return std::nullopt;
  return *reinterpret_cast<const DWORD*>(data->data());
}

std::optional<ULONGLONG> ReadQword(REGSAM view, const std::wstring& key, const wchar_t* name) {
  DWORD type = 0;
  auto data = ReadRaw(view, key, name, &type);
  if (!data || type != REG_QWORD || data->size() != sizeof(ULONGLONG)) return std::nullopt;
  return *reinterpret_cast<const ULONGLONG*>(data->data());
}

bool PathExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::optional<DWORD> ExplicitUsersAccess(const std::wstring& path, BYTE inheritanceFlags) {
  return UsersAccess(path, [&](BYTE flags) {
    // Only the two inheritance bits are compared, and both must match: an entry inherited by files
    // alone does not pass when files and folders are asked for.
    return (flags & INHERITED_ACE) == 0 && (flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) == inheritanceFlags;
  });
}

bool SetExplicitAccess(const std::wstring& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  // dacl points into descriptor, which is therefore freed only after the call. The UNPROTECTED
  // flag lets entries inherited from the parent folder stay in force beside the new ones.
  const bool done =
      ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) &&
      ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              dacl, nullptr) == ERROR_SUCCESS;
  ::LocalFree(descriptor);
  return done;
}

std::optional<DWORD> InheritedUsersAccess(const std::wstring& path) {
  return UsersAccess(path, [](BYTE flags) { return (flags & INHERITED_ACE) != 0; });
}

}  // namespace engb::test
