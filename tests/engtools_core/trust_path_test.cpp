#include "outside/engtools/core/trust_path.h"

#include <gtest/gtest.h>

namespace engtools {
namespace {

std::string Narrow(std::wstring_view text) { return std::string(text.begin(), text.end()); }

TEST(TrustPath, AbsoluteDriveAndUncPathsOnly) {
  const struct {
    const wchar_t* path;
    bool absolute;
  } cases[] = {
      {L"C:\\AV\\x.exe", true},
      {L"c:/AV/x.exe", true},
      {L"C:\\", true},
      {L"\\\\server\\share\\x.exe", true},
      {L"//server/share/x.exe", true},
      {L"\\\\server\\share", true},
      {L"C:", false},                   // drive-relative
      {L"C:x.exe", false},              // drive-relative
      {L"AV\\x.exe", false},            // relative
      {L"\\AV\\x.exe", false},          // rooted on the current drive
      {L"\\\\server", false},           // no share
      {L"\\\\server\\", false},
      {L"\\\\\\share\\x.exe", false},   // no server
      {L"\\\\?\\C:\\AV\\x.exe", false}, // device paths
      {L"\\\\.\\C:\\AV\\x.exe", false},
      {L"\\\\?\\UNC\\server\\share\\x.exe", false},
      {L"\\??\\C:\\AV\\x.exe", false},  // NT path
      {L"1:\\AV\\x.exe", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAbsoluteDriveOrUncPath(c.path), c.absolute) << Narrow(c.path);
}

TEST(TrustPath, InsideTheFolderOnly) {
  const struct {
    const wchar_t* path;
    const wchar_t* folder;
    bool inside;
  } cases[] = {
      // Inside, with and without the folder's final backslash, at any depth.
      {L"C:\\AV\\x.exe", L"C:\\AV\\", true},
      {L"C:\\AV\\x.exe", L"C:\\AV", true},
      {L"C:\\AV\\sub\\deeper\\x.exe", L"C:\\AV\\", true},
      {L"C:\\Program Files\\QUENVAR Software\\Quenvar Antivirus\\kiv.exe",
       L"C:\\Program Files\\QUENVAR Software\\Quenvar Antivirus\\", true},
      // Case of ASCII letters does not matter.
      {L"c:\\av\\X.EXE", L"C:\\AV\\", true},
      {L"C:\\PROGRAM FILES\\Av\\x.exe", L"c:\\program files\\aV\\", true},
      // Siblings that share a prefix with the folder's name.
      {L"C:\\AVX\\x.exe", L"C:\\AV\\", false},
      {L"C:\\AVX\\x.exe", L"C:\\AV", false},
      {L"C:\\AV.exe", L"C:\\AV", false},
      {L"C:\\AV x.exe", L"C:\\AV", false},
      // The folder itself is no file inside it.
      {L"C:\\AV", L"C:\\AV\\", false},
      {L"C:\\AV\\", L"C:\\AV\\", false},
      // Other places.
      {L"C:\\Other\\x.exe", L"C:\\AV\\", false},
      {L"D:\\AV\\x.exe", L"C:\\AV\\", false},
      {L"C:\\x.exe", L"C:\\AV\\", false},
      {L"C:\\Parent\\AV\\x.exe", L"C:\\AV\\", false},
      // Dot segments left in a path are refused, wherever they are.
      {L"C:\\AV\\..\\Other\\x.exe", L"C:\\AV\\", false},
      {L"C:\\AV\\..\\AV\\x.exe", L"C:\\AV\\", false},
      {L"C:\\AV\\.\\x.exe", L"C:\\AV\\", false},
      {L"C:\\AV\\sub\\..", L"C:\\AV\\", false},
      {L"C:\\AV\\x.exe", L"C:\\Other\\..\\AV\\", false},
      // "..." is an ordinary name.
      {L"C:\\AV\\...\\x.exe", L"C:\\AV\\", true},
      // Empty segments, forward slashes and device paths are left for the normaliser.
      {L"C:\\AV\\\\x.exe", L"C:\\AV\\", false},
      {L"C:\\AV/x.exe", L"C:\\AV\\", false},
      {L"C:/AV/x.exe", L"C:/AV/", false},
      {L"\\\\?\\C:\\AV\\x.exe", L"C:\\AV\\", false},
      {L"\\\\?\\C:\\AV\\x.exe", L"\\\\?\\C:\\AV\\", false},
      {L"C:\\AV\\x.exe\\", L"C:\\AV\\", false},
      // Relative or empty folders contain nothing.
      {L"C:\\AV\\x.exe", L"", false},
      {L"C:\\AV\\x.exe", L"AV\\", false},
      {L"C:\\AV\\x.exe", L"C:AV\\", false},
      // A drive root holds everything on that drive.
      {L"C:\\AV\\x.exe", L"C:\\", true},
      {L"D:\\AV\\x.exe", L"C:\\", false},
      // UNC paths.
      {L"\\\\server\\share\\AV\\x.exe", L"\\\\server\\share\\AV\\", true},
      {L"\\\\SERVER\\Share\\av\\x.exe", L"\\\\server\\share\\AV", true},
      {L"\\\\server\\share\\AVX\\x.exe", L"\\\\server\\share\\AV\\", false},
      {L"\\\\server\\share2\\AV\\x.exe", L"\\\\server\\share\\AV\\", false},
      {L"\\\\server\\share\\x.exe", L"\\\\server\\share", true},
      {L"\\\\server\\share\\AV\\x.exe", L"C:\\AV\\", false},
      {L"\\\\server\\..\\AV\\x.exe", L"\\\\server\\..\\AV\\", false},
      // 8.3 spellings are expanded by the normaliser, not matched here.
      {L"C:\\PROGRA~1\\AV\\x.exe", L"C:\\Program Files\\AV\\", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsInsideFolder(c.path, c.folder), c.inside) << Narrow(c.path) << " in " << Narrow(c.folder);
  }
}

TEST(TrustPath, AnyOfSeveralFolders) {
  const std::vector<std::wstring> folders = {L"C:\\Program Files\\AV\\", L"C:\\Program Files (x86)\\AV\\",
                                             L"C:\\Program Files (x86)\\Product\\"};
  EXPECT_TRUE(IsInsideAnyFolder(L"C:\\Program Files\\AV\\kiv.exe", folders));
  EXPECT_TRUE(IsInsideAnyFolder(L"C:\\Program Files (x86)\\AV\\kiv.exe", folders));
  EXPECT_TRUE(IsInsideAnyFolder(L"C:\\Program Files (x86)\\Product\\tool.exe", folders));
  EXPECT_FALSE(IsInsideAnyFolder(L"C:\\Program Files (x86)\\Productivity\\tool.exe", folders));
  EXPECT_FALSE(IsInsideAnyFolder(L"C:\\Program Files\\AV\\kiv.exe", {}));
}

}  // namespace
}  // namespace engtools
