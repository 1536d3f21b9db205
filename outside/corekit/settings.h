// Settings of the utility library: registry values under the product key
// (HKLM, 32-bit view) that redirect each location, and the defaults that
// apply when a value is absent. Every path may be absolute; folders end with
// a backslash, except the images folder.
#pragma once

namespace corekit {

inline constexpr wchar_t kDataFolder[] = L"DataFolder";            // <CommonAppData><PP>
inline constexpr wchar_t kLogFile[] = L"LogFile";                  // <DataFolder>Logs\Tolvane.log
inline constexpr wchar_t kInstallLogFile[] = L"InstallLogFile";    // <DataFolder>Logs\Install.log
inline constexpr wchar_t kPassgatePath[] = L"PassgatePath";        // <InstallDir>Passgate.dll
inline constexpr wchar_t kReptPath[] = L"ReptPath";                // <InstallDir>Rept.dll
inline constexpr wchar_t kAvFolder[] = L"AvFolder";                // <ProgramFiles>\QUENVAR Software\Quenvar Antivirus\ (native)
inline constexpr wchar_t kAvFolderX86[] = L"AvFolderX86";          // the same below the 32-bit Program Files
inline constexpr wchar_t kImagesFolder[] = L"ImagesFolder";        // <InstallDir>images
inline constexpr wchar_t kPipelinkPath[] = L"PipelinkPath";        // <InstallDir>Pipelink.dll
inline constexpr wchar_t kRulecachePath[] = L"RulecachePath";      // <InstallDir>Rulecache.dll
inline constexpr wchar_t kWebFilterPath[] = L"WebFilterPath";      // <InstallDir>Webfilter.dll
inline constexpr wchar_t kAvUiExe[] = L"AvUiExe";                  // <AvFolder>AvUi.exe
inline constexpr wchar_t kDesktopIconFile[] = L"DesktopIconFile";  // <InstallDir>Desktop.ico
inline constexpr wchar_t kOnlineBackupUiExe[] = L"OnlineBackupUIExe";  // <InstallDir>OnlineBackup\BackupUI.exe
inline constexpr wchar_t kCaFile[] = L"CAFile";                    // <InstallDir>cacert.pem
inline constexpr wchar_t kCrlFile[] = L"CRLFile";                  // <InstallDir>crl.pem
inline constexpr wchar_t kDeviceId[] = L"DeviceID";                // DWORD; absent: unknown

inline constexpr wchar_t kAvSubfolder[] = L"\\QUENVAR Software\\Quenvar Antivirus\\";

}  // namespace corekit
