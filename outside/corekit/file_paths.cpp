/*
 * Builds the product's folder and file paths from a base folder and a fixed relative part, and
 * passes them through standin::StringSetting with the name of a setting. The data and antivirus
 * folders get a closing backslash, so callers append file names directly. Asking for a log path
 * also creates its folder, so those getters change the disk. The certificate paths alone leave as
 * narrow strings.
 */
#include "common/outside/corekit.h"

#include "common/install_locations.h"
#include "common/win/module_path.h"
#include "outside/corekit/settings.h"
#include "outside/support/standin_settings.h"

#include <shlobj.h>

namespace {

std::wstring SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  ::SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
  return path;
}

// The native Program Files folder. A 32-bit process on 64-bit Windows is
// shown the x86 folder as CSIDL_PROGRAM_FILES and finds the native one in
// ProgramW6432, which WOW64 sets; elsewhere the special folder is the native
// one.
std::wstring NativeProgramFiles() {
  wchar_t path[MAX_PATH] = L"";
  const DWORD n = ::GetEnvironmentVariableW(L"ProgramW6432", path, MAX_PATH);
  // n is 0 when the variable is not set and the size needed when the buffer is too small; in both
  // cases the buffer holds no usable path.
  if (n > 0 && n < MAX_PATH) return path;
  return SpecialFolder(CSIDL_PROGRAM_FILES);
}

std::wstring WithBackslash(std::wstring folder) {
  // "C:\Data" becomes "C:\Data\" and "C:\Data\" stays. Emptiness is tested first because back() on
  // an empty string is undefined; an empty folder becomes a lone backslash.
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Log files are written by whoever asks for their path: make their folder.
std::wstring WithFolderMade(const std::wstring& file) {
  const std::wstring folder = engb::FolderOf(file);
  // Missing parent folders are made too. A folder that is already there counts as an error for
  // this call, which makes no difference here.
  if (!folder.empty()) ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return file;
}

std::wstring Installed(const wchar_t* setting, const wchar_t* relative) {
  // No separator is added, so the install directory has to end in a backslash.
  return standin::StringSetting(setting, GetInstallDirectory() + relative);
}

std::string Narrow(const std::wstring& wide) {
  // With length -1 the count includes the terminator: an empty string gives 1 and a failure 0, and
  // both return empty text. For "abc" n is 4, and the last resize leaves 3.
  const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
  text.resize(static_cast<size_t>(n - 1));
  return text;
}

}  // namespace

std::wstring CFilePaths::GetDataFolder() {
  wchar_t subfolder[engb::kPathChars];
  GetProgramFilesSubfolder(subfolder);
  // The subfolder follows the ProgramData path directly, so it must bring its own leading
  // backslash.
  return WithBackslash(standin::StringSetting(corekit::kDataFolder, SpecialFolder(CSIDL_COMMON_APPDATA) + subfolder));
}

std::wstring CFilePaths::GetLocationLogFile() {
  return WithFolderMade(standin::StringSetting(corekit::kLogFile, GetDataFolder() + L"Logs\\Tolvane.log"));
}

std::wstring CFilePaths::GetInstallLogFilePath() {
  return WithFolderMade(standin::StringSetting(corekit::kInstallLogFile, GetDataFolder() + L"Logs\\Install.log"));
}

std::wstring CFilePaths::GetLocationPassgate() { return Installed(corekit::kPassgatePath, L"Passgate.dll"); }
std::wstring CFilePaths::GetLocationRept() { return Installed(corekit::kReptPath, L"Rept.dll"); }
std::wstring CFilePaths::GetLocationImagesFolder() { return Installed(corekit::kImagesFolder, L"images"); }
std::wstring CFilePaths::GetLocationPipelink() { return Installed(corekit::kPipelinkPath, L"Pipelink.dll"); }
std::wstring CFilePaths::GetLocationRulecache() { return Installed(corekit::kRulecachePath, L"Rulecache.dll"); }
std::wstring CFilePaths::GetLocationWebFilter() { return Installed(corekit::kWebFilterPath, L"Webfilter.dll"); }
std::wstring CFilePaths::GetLocationDesktopIconFile() {
  return Installed(corekit::kDesktopIconFile, L"Desktop.ico");
}
std::wstring CFilePaths::GetLocationOnlineBackupUIExe() {
  return Installed(corekit::kOnlineBackupUiExe, L"OnlineBackup\\BackupUI.exe");
}

std::wstring CFilePaths::GetQuenvarOrZeltoDirectory() {
  return WithBackslash(
      standin::StringSetting(corekit::kAvFolder, NativeProgramFiles() + corekit::kAvSubfolder));
}

std::wstring CFilePaths::GetQuenvarOrZeltoDirectoryX86() {
  return WithBackslash(
      standin::StringSetting(corekit::kAvFolderX86, SpecialFolder(CSIDL_PROGRAM_FILESX86) + corekit::kAvSubfolder));
}

std::wstring CFilePaths::GetLocationAvUiExe() {
  return standin::StringSetting(corekit::kAvUiExe, GetQuenvarOrZeltoDirectory() + L"AvUi.exe");
}

// The result speaks for the CA file alone: without a CRL it can still be 1, with crlFile empty.
// caFile receives its path even when that file is absent and 0 is returned.
int CFilePaths::GetCAandCRLfilePaths(std::string& caFile, std::string& crlFile) {
  const std::wstring ca = Installed(corekit::kCaFile, L"cacert.pem");
  const std::wstring crl = Installed(corekit::kCrlFile, L"crl.pem");
  auto exists = [](const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
  caFile = Narrow(ca);
  // A CRL path that names no file would make every TLS handshake fail.
  crlFile = exists(crl) ? Narrow(crl) : std::string();
  return exists(ca) ? 1 : 0;
}
