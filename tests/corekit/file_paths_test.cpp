/*
 * Checks that product paths have defaults built from system folders and that a registry value can
 * replace each one in the table. A row joins a setting name, the getter that reads it and the path
 * expected without it; the fixture clears those values so that the defaults show, and scoped
 * values then set overrides for part of a test. Other tests cover folders made on demand,
 * certificate files reported only when present, and the device number. The values live under
 * HKEY_LOCAL_MACHINE, so the tests need the right to write there and affect the whole machine
 * while they run.
 */
#include "common/install_locations.h"
#include "common/outside/corekit.h"
#include "common/win/registry.h"
#include "outside/corekit/settings.h"
#include "tests/support/win_test_support.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace engb::test;

namespace {

std::wstring Folder(int csidl) {
  // The buffer starts empty, so a failed lookup does not return uninitialised characters. FALSE
  // asks Windows not to create the folder.
  wchar_t path[MAX_PATH] = L"";
  ::SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
  return path;
}

// The native Program Files folder as Windows records it, read through the
// 64-bit registry view (the only view on 32-bit Windows): what a 64-bit
// process sees as CSIDL_PROGRAM_FILES, whatever this test's bitness.
std::wstring NativeProgramFiles() {
  engb::unique_hkey key;
  if (engb::OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", KEY_READ | KEY_WOW64_64KEY,
                    &key) != ERROR_SUCCESS) {
    return std::wstring();
  }
  // The size limit is in bytes: 260 characters of 2 bytes make 520. A missing value gives an empty
  // string, as a key that cannot be opened does.
  return engb::QueryString(key.get(), L"ProgramFilesDir", MAX_PATH * sizeof(wchar_t)).value_or(std::wstring());
}

struct Location {
  const wchar_t* setting;
  // Called afresh for each check, so one row can test both the default and the override.
  std::function<std::wstring()> get;
  std::wstring defaultPath;
};

std::vector<Location> Locations() {
  // File names are appended to this directly, so it must end with a backslash.
  const std::wstring install = GetInstallDirectory();
  const std::wstring data = Folder(CSIDL_COMMON_APPDATA) + L"\\QUENVAR Software\\Halvorn\\";
  const std::wstring av = NativeProgramFiles() + L"\\QUENVAR Software\\Quenvar Antivirus\\";
  const std::wstring av86 = Folder(CSIDL_PROGRAM_FILESX86) + L"\\QUENVAR Software\\Quenvar Antivirus\\";
  return {
      {corekit::kDataFolder, CFilePaths::GetDataFolder, data},
      {corekit::kLogFile, CFilePaths::GetLocationLogFile, data + L"Logs\\Tolvane.log"},
      {corekit::kInstallLogFile, CFilePaths::GetInstallLogFilePath, data + L"Logs\\Install.log"},
      {corekit::kPassgatePath, CFilePaths::GetLocationPassgate, install + L"Passgate.dll"},
      {corekit::kReptPath, CFilePaths::GetLocationRept, install + L"Rept.dll"},
      {corekit::kAvFolder, CFilePaths::GetQuenvarOrZeltoDirectory, av},
      {corekit::kAvFolderX86, CFilePaths::GetQuenvarOrZeltoDirectoryX86, av86},
      {corekit::kImagesFolder, CFilePaths::GetLocationImagesFolder, install + L"images"},
      {corekit::kPipelinkPath, CFilePaths::GetLocationPipelink, install + L"Pipelink.dll"},
      {corekit::kRulecachePath, CFilePaths::GetLocationRulecache, install + L"Rulecache.dll"},
      {corekit::kWebFilterPath, CFilePaths::GetLocationWebFilter, install + L"Webfilter.dll"},
      {corekit::kAvUiExe, CFilePaths::GetLocationAvUiExe, av + L"AvUi.exe"},
      {corekit::kDesktopIconFile, CFilePaths::GetLocationDesktopIconFile, install + L"Desktop.ico"},
      {corekit::kOnlineBackupUiExe, CFilePaths::GetLocationOnlineBackupUIExe, install + L"OnlineBackup\\BackupUI.exe"},
  };
}

class FilePathsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A value left in the registry would be returned in place of the default that the test expects
    // first.
    for (const auto& l : Locations()) DeleteHklmValue32(GetProductRegistryKey(), l.setting);
  }
};

TEST_F(FilePathsTest, DefaultsAndOverrides) {
  for (const auto& l : Locations()) {
    SCOPED_TRACE(Utf8(l.setting));
    EXPECT_EQ(Utf8(l.get()), Utf8(l.defaultPath));
    // The final backslash lets one string serve file and folder settings alike: a getter that
    // completes folders with a backslash has nothing to add.
    const std::wstring redirected = std::wstring(L"C:\\redirected\\") + l.setting + L"\\";
    // The override must end with its own pass of the loop. The data folder comes before the log
    // file in the table, and an override still in place would move the log file's default.
    ScopedHklmValue setting(GetProductRegistryKey(), l.setting, redirected);
    EXPECT_EQ(Utf8(l.get()), Utf8(redirected));
  }
}

TEST_F(FilePathsTest, LogFoldersAreMadeOnDemandAndFoldersEndWithABackslash) {
  TempDir dir;
  ScopedHklmValue data(GetProductRegistryKey(), corekit::kDataFolder, dir.path() + L"data");
  EXPECT_EQ(CFilePaths::GetDataFolder(), dir.path() + L"data\\");
  EXPECT_EQ(CFilePaths::GetLocationLogFile(), dir.path() + L"data\\Logs\\Tolvane.log");
  // Checked after the getters have run, since nothing in the test itself creates the Logs folder.
  EXPECT_NE(::GetFileAttributesW((dir.path() + L"data\\Logs").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilePathsTest, CaBundleIsReportedOnlyWhenItExists) {
  TempDir dir;
  ScopedHklmValue ca(GetProductRegistryKey(), corekit::kCaFile, dir.File(L"ca.pem"));
  ScopedHklmValue crl(GetProductRegistryKey(), corekit::kCrlFile, dir.File(L"crl.pem"));
  std::string caFile, crlFile;
  // Zero means there is no CA file to use. A missing CRL file does not cause a zero result, it
  // only leaves that path empty, so the files are created one at a time to tell the two apart.
  EXPECT_EQ(CFilePaths::GetCAandCRLfilePaths(caFile, crlFile), 0);
  ASSERT_TRUE(WriteFile(dir.File(L"ca.pem"), "-----BEGIN CERTIFICATE-----\n"));
  EXPECT_NE(CFilePaths::GetCAandCRLfilePaths(caFile, crlFile), 0);
  EXPECT_EQ(caFile, Utf8(dir.File(L"ca.pem")));
  EXPECT_EQ(crlFile, "") << "no CRL file, no CRL path";
  ASSERT_TRUE(WriteFile(dir.File(L"crl.pem"), "-----BEGIN X509 CRL-----\n"));
  EXPECT_NE(CFilePaths::GetCAandCRLfilePaths(caFile, crlFile), 0);
  EXPECT_EQ(crlFile, Utf8(dir.File(L"crl.pem")));
}

TEST(DeviceInfo, KnownOnlyWhenTheValueIsSet) {
  DeleteHklmValue32(GetProductRegistryKey(), corekit::kDeviceId);
  // Starting at -1 makes any write by the failing call visible, even a write of 0.
  int id = -1;
  EXPECT_EQ(CDeviceInfo::GetDeviceID(&id), 0);
  EXPECT_EQ(id, -1) << "left alone when unknown";
  ScopedHklmValue set(GetProductRegistryKey(), corekit::kDeviceId, DWORD{123456});
  EXPECT_NE(CDeviceInfo::GetDeviceID(&id), 0);
  EXPECT_EQ(id, 123456);
}

}  // namespace
