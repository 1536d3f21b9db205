/*
 * Checks where the program looks for its registry key, its installation folder and files in it,
 * with and without an install record. Each question goes to a new common_child through AskChild,
 * which turns the printed lines into a map. The fixture deletes the record before and after each
 * of its cases, so a case has to write its values before it asks.
 */
#include "common/install_locations.h"

#include "tests/support/win_test_support.h"

#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using namespace engb;
using namespace engb::test;

namespace {

// The install locations are read once per process, so each case asks a
// fresh child process.
std::map<std::string, std::string> AskChild(const std::wstring& exe = L"common_child.exe",
                                            const std::wstring& relative = L"Corekit.dll") {
  const ChildResult result = RunChild(exe, L"locations " + relative);
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  std::map<std::string, std::string> values;
  // Splits at the first equals sign, so a value may contain more of them. A line without one is
  // dropped, and a name that was not printed later reads as an empty string, which fails the
  // comparison.
  for (const auto& line : Lines(result.output)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

std::string ProgramFilesX86() {
  wchar_t path[MAX_PATH] = L"";
  ::SHGetSpecialFolderPathW(nullptr, path, CSIDL_PROGRAM_FILESX86, FALSE);
  return Utf8(path);
}

class InstallLocationsTest : public testing::Test {
 protected:
  // A record left behind would replace the defaults that the cases expect.
  void SetUp() override { ASSERT_TRUE(DeleteHklmKey32(kInstallRecordKey)); }
  void TearDown() override { DeleteHklmKey32(kInstallRecordKey); }
};

TEST_F(InstallLocationsTest, DefaultsWithoutAnInstallRecord) {
  auto v = AskChild();
  EXPECT_EQ(v["key"], "SOFTWARE\\QUENVAR Software\\Halvorn");
  EXPECT_EQ(v["subfolder"], "\\QUENVAR Software\\Halvorn\\");
  EXPECT_EQ(v["install"], ProgramFilesX86() + "\\QUENVAR Software\\Halvorn\\");
}

TEST_F(InstallLocationsTest, RecordValuesAndTheirFallbacks) {
  const std::wstring longKey(128, L'K');  // 128 characters and a terminator do not fit
  const struct {
    const char* what;
    const wchar_t* rk;  // null: value absent
    const wchar_t* pp;
    std::string key;
    std::string subfolder;
  } cases[] = {
      {"both set", L"SOFTWARE\\Test\\Product", L"\\Test Vendor\\Product\\", "SOFTWARE\\Test\\Product",
       "\\Test Vendor\\Product\\"},
      {"RK missing", nullptr, L"\\Only\\Folder\\", "SOFTWARE\\QUENVAR Software\\Halvorn", "\\Only\\Folder\\"},
      {"RK too long", longKey.c_str(), nullptr, "SOFTWARE\\QUENVAR Software\\Halvorn",
       "\\QUENVAR Software\\Halvorn\\"},
  };
  // The two values fall back separately: with RK missing the key is the default, while the folder
  // still comes from PP.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(DeleteHklmKey32(kInstallRecordKey));
    // Pointers, so that a null in the table leaves the value out altogether. They live to the end
    // of the round, after the child has read the registry.
    std::unique_ptr<ScopedHklmValue> rk, pp;
    if (c.rk) rk = std::make_unique<ScopedHklmValue>(kInstallRecordKey, kValueProductKey, c.rk);
    if (c.pp) pp = std::make_unique<ScopedHklmValue>(kInstallRecordKey, kValueProgramFilesSubfolder, c.pp);
    auto v = AskChild();
    EXPECT_EQ(v["key"], c.key);
    EXPECT_EQ(v["subfolder"], c.subfolder);
    EXPECT_EQ(v["install"], ProgramFilesX86() + c.subfolder);
  }
}

TEST_F(InstallLocationsTest, FindsFilesInTheInstallationFolderAndNextToTheProgram) {
  const std::wstring subfolder = L"\\engb-test-install\\";
  ScopedHklmValue pp(kInstallRecordKey, kValueProgramFilesSubfolder, subfolder);
  const std::wstring installDir = Wide(ProgramFilesX86()) + subfolder;
  ::CreateDirectoryW(installDir.c_str(), nullptr);
  const std::string installUtf8 = Utf8(installDir);

  // A copy of the child in a folder of its own, with the library it links.
  TempDir elsewhere;
  // The policy check also looks next to the executable, so the child needs a folder whose contents
  // the test controls.
  ASSERT_TRUE(::CopyFileW((BinDir() + L"common_child.exe").c_str(), elsewhere.File(L"common_child.exe").c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW((BinDir() + L"Corekit.dll").c_str(), elsewhere.File(L"Corekit.dll").c_str(), FALSE));
  const std::wstring child = elsewhere.File(L"common_child.exe");

  auto v = AskChild(child);
  // A Corekit.dll lies next to the child at this point, yet the answer is 0: this search covers
  // the installation folder alone, unlike the policy check.
  EXPECT_EQ(v["find"], installUtf8 + "Corekit.dll|0") << "the written path is usable even when missing";
  EXPECT_EQ(v["policy"], "0");

  // An empty file is enough, since only its presence is asked for. It is deleted again below, so
  // that the next 1 can come only from the installation folder.
  ASSERT_TRUE(WriteFile(elsewhere.File(L"Rulestore.dll"), ""));
  EXPECT_EQ(AskChild(child)["policy"], "1") << "next to the executable";
  ::DeleteFileW(elsewhere.File(L"Rulestore.dll").c_str());

  ASSERT_TRUE(WriteFile(installDir + L"Rulestore.dll", ""));
  ASSERT_TRUE(WriteFile(installDir + L"Corekit.dll", ""));
  v = AskChild(child);
  EXPECT_EQ(v["policy"], "1") << "in the installation folder";
  EXPECT_EQ(v["find"], installUtf8 + "Corekit.dll|1");

  // A path longer than the destination is not found, even where its cut
  // form names a file.
  const std::wstring cut(kPathChars - 1 - installDir.size(), L'x');
  ASSERT_TRUE(WriteFile(installDir + cut, ""));
  EXPECT_EQ(AskChild(child, cut)["find"], installUtf8 + Utf8(cut) + "|1");
  // With .mui the path is four characters too long, and cut to size it would name the file just
  // written. It must still count as missing.
  EXPECT_THAT(AskChild(child, cut + L".mui")["find"], testing::EndsWith("|0"));
  ::DeleteFileW((installDir + cut).c_str());

  ::DeleteFileW((installDir + L"Rulestore.dll").c_str());
  ::DeleteFileW((installDir + L"Corekit.dll").c_str());
  ::RemoveDirectoryW(installDir.c_str());
}

TEST(FileExists, FindsFilesAndFolders) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File(L"a.txt"), "x"));
  EXPECT_TRUE(FileExists(dir.File(L"a.txt").c_str()));
  // The folder's path is passed without its trailing separator.
  EXPECT_TRUE(FileExists(dir.path().substr(0, dir.path().size() - 1).c_str()));
  EXPECT_FALSE(FileExists(dir.File(L"missing.txt").c_str()));
}

}  // namespace
