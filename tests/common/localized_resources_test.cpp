#include "common/localized_resources.h"

#include "common/install_locations.h"
#include "common/policy_access.h"
#include "tests/support/staged_install.h"

#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

using namespace engb;
using namespace engb::test;

namespace {

using Values = std::map<std::string, std::string>;

Values ParseValues(const ChildResult& result) {
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  Values values;
  for (const auto& line : Lines(result.output)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

bool CopyFromBuild(const std::wstring& file, const std::wstring& destination) {
  ::SHCreateDirectoryExW(nullptr, destination.substr(0, destination.rfind(L'\\')).c_str(), nullptr);
  return ::CopyFileW((BinDir() + file).c_str(), destination.c_str(), FALSE) != 0;
}

// PATH with one more folder in front, for the life of the object (child
// processes inherit it).
class ScopedPathPrefix {
 public:
  explicit ScopedPathPrefix(const std::wstring& folder) {
    wchar_t old[32767] = L"";
    had_ = ::GetEnvironmentVariableW(L"PATH", old, 32767) > 0;
    old_ = old;
    ::SetEnvironmentVariableW(L"PATH", (folder + L";" + old_).c_str());
  }
  ~ScopedPathPrefix() { ::SetEnvironmentVariableW(L"PATH", had_ ? old_.c_str() : nullptr); }

 private:
  bool had_ = false;
  std::wstring old_;
};

// The program is a copy of resources_child.exe in a folder of its own (the
// executable's folder of the search), next to the policy database library
// it links; the installation folder is an empty staged one; the policy
// database lives in the staged data folder and has no content until a case
// loads a document. "LID" and the access code setting are absent unless a
// case sets them.
class LocalizedResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CopyFromBuild(L"resources_child.exe", Program()));
    ASSERT_TRUE(CopyFromBuild(L"Rulestore.dll", exeDir_.File(L"Rulestore.dll")));
    ASSERT_TRUE(CopyFromBuild(L"Corekit.dll", exeDir_.File(L"Corekit.dll")));
    lid_ = std::make_unique<ScopedHklmValue>(GetProductRegistryKey(), kValueLanguageIndex, DWORD{0});
    ASSERT_TRUE(DeleteHklmValue32(GetProductRegistryKey(), kValueLanguageIndex));
    code_ = std::make_unique<ScopedHklmValue>(GetProductRegistryKey(), kPolicyAccessCodeSetting, L"");
    ASSERT_TRUE(DeleteHklmValue32(GetProductRegistryKey(), kPolicyAccessCodeSetting));
  }

  std::wstring Program() const { return exeDir_.File(L"resources_child.exe"); }

  void SetLid(DWORD value) { install_.Set(kValueLanguageIndex, value); }

  // Seeds the policy database with a document.
  void LoadPolicy(const std::string& json) {
    const std::wstring file = exeDir_.File(L"policy.json");
    ASSERT_TRUE(WriteFile(file, json));
    const ChildResult result = RunChild(L"policytool.exe", L"load \"" + file + L"\"");
    ASSERT_EQ(result.exitCode, 0u) << result.output;
  }

  Values Ask(const std::wstring& command, const std::wstring& program = L"") {
    return ParseValues(RunChild(program.empty() ? Program() : program, command));
  }

  StagedInstall install_{L"resources", {}};
  TempDir exeDir_;
  std::unique_ptr<ScopedHklmValue> lid_;
  std::unique_ptr<ScopedHklmValue> code_;
};

TEST_F(LocalizedResourcesTest, ThePolicyLocaleComesFirst) {
  LoadPolicy(R"({"locale_id": 11})");
  SetLid(22);
  const Values v = Ask(L"folder");
  EXPECT_EQ(v.at("folder"), "\\de-DE");
  EXPECT_EQ(v.at("langid"), "0407");
}

TEST_F(LocalizedResourcesTest, WithoutAPolicyLocaleTheRegistryIndexApplies) {
  LoadPolicy(R"({"support_display_available": true})");
  SetLid(22);
  const Values v = Ask(L"folder");
  EXPECT_EQ(v.at("folder"), "\\zh-TW");
  EXPECT_EQ(v.at("langid"), "0404");
}

TEST_F(LocalizedResourcesTest, ThePolicyIsOpenedWithTheConfiguredAccessCode) {
  ScopedHklmValue code(GetProductRegistryKey(), kPolicyAccessCodeSetting, L"24680");
  LoadPolicy(R"({"locale_id": 2})");
  SetLid(22);
  const Values v = Ask(L"folder");
  EXPECT_EQ(v.at("folder"), "\\fr-FR");
  EXPECT_EQ(v.at("langid"), "040C");
}

TEST_F(LocalizedResourcesTest, RegistryIndexRowsAndFallbacks) {
  // No policy database at all: the index comes from "LID".
  const struct {
    std::optional<DWORD> lid;  // absent when empty
    const char* folder;
    const char* langid;
  } cases[] = {
      {std::nullopt, "\\en-US", "0409"},
      {0, "\\en-US", "0409"},
      {9, "\\en-UK", "0809"},
      {12, "\\es-GT", "040A"},
      {30, "\\en-CZ", "0809"},
      {32, "\\fr-FR", "040C"},
      {33, "\\en-US", "0409"},
      {40, "\\en-US", "0409"},
      {0xFFFFFFFF, "\\en-US", "0409"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lid ? std::to_string(*c.lid) : "absent");
    ASSERT_TRUE(DeleteHklmValue32(GetProductRegistryKey(), kValueLanguageIndex));
    std::unique_ptr<ScopedHklmValue> lid;
    if (c.lid) lid = std::make_unique<ScopedHklmValue>(GetProductRegistryKey(), kValueLanguageIndex, *c.lid);
    const Values v = Ask(L"folder");
    EXPECT_EQ(v.at("folder"), c.folder);
    EXPECT_EQ(v.at("langid"), c.langid);
  }
}

TEST_F(LocalizedResourcesTest, WithoutThePolicyLibraryThePolicyIsNotAsked) {
  LoadPolicy(R"({"locale_id": 11})");
  SetLid(22);
  // The program in a folder without the policy library, which it still finds
  // through PATH (it is linked at load time); the installation folder has
  // none either.
  TempDir bare;
  TempDir libraries;
  ASSERT_TRUE(CopyFromBuild(L"resources_child.exe", bare.File(L"resources_child.exe")));
  ASSERT_TRUE(CopyFromBuild(L"Rulestore.dll", libraries.File(L"Rulestore.dll")));
  ASSERT_TRUE(CopyFromBuild(L"Corekit.dll", libraries.File(L"Corekit.dll")));
  ScopedPathPrefix path(libraries.path());
  const Values v = Ask(L"folder", bare.File(L"resources_child.exe"));
  EXPECT_EQ(v.at("folder"), "\\zh-TW");
  EXPECT_EQ(v.at("langid"), "0404");
}

// The resource files, laid out below the executable's folder (E) and the
// installation folder (I). The locale is German.
class ResourceSearchTest : public LocalizedResourcesTest {
 protected:
  void SetUp() override {
    LocalizedResourcesTest::SetUp();
    if (HasFatalFailure()) return;
    SetLid(11);
  }
  void TearDown() override { ClearResources(); }

  struct Candidate {
    bool install;  // I, else E
    const wchar_t* relative;
    const wchar_t* built;  // the build's file placed there
    const char* text;      // its IDS_MENU_CLEAR_CACHE
  };
  static constexpr Candidate kCandidates[6] = {
      {false, L"resources\\de-DE\\Uitext.dll.mui", L"resources\\de-DE\\Uitext.dll.mui", "Cache leeren"},
      {true, L"resources\\de-DE\\Uitext.dll.mui", L"resources\\de-DE\\Uitext.dll.mui", "Cache leeren"},
      {false, L"resources\\en-US\\Uitext.dll.mui", L"resources\\en-US\\Uitext.dll.mui", "Clear Cache"},
      {true, L"resources\\en-US\\Uitext.dll.mui", L"resources\\en-US\\Uitext.dll.mui", "Clear Cache"},
      {false, L"resources\\Uitext.dll", L"resources\\Uitext.dll", "Clear Cache"},
      {true, L"resources\\Uitext.dll", L"resources\\Uitext.dll", "Clear Cache"},
  };

  std::wstring PathOf(const Candidate& c) const { return (c.install ? install_.dir() : exeDir_.path()) + c.relative; }
  void Place(const Candidate& c) { ASSERT_TRUE(CopyFromBuild(c.built, PathOf(c))) << Utf8(PathOf(c)); }
  void ClearResources() {
    RemoveTree(exeDir_.File(L"resources"));
    RemoveTree(install_.Path(L"resources"));
  }
};

TEST_F(ResourceSearchTest, EachCandidateIsFoundWhenItIsTheOnlyOne) {
  for (const auto& c : kCandidates) {
    SCOPED_TRACE(Utf8(PathOf(c)));
    ClearResources();
    Place(c);
    const Values v = Ask(L"load");
    EXPECT_EQ(v.at("module"), "1");
    EXPECT_EQ(v.at("path"), Utf8(PathOf(c)));
    EXPECT_EQ(v.at("text"), c.text);
    EXPECT_EQ(v.at("langid"), "0407") << "the UI language follows the locale, not the file found";
  }
}

TEST_F(ResourceSearchTest, TheFirstCandidateInOrderWins) {
  for (const auto& c : kCandidates) Place(c);
  const Values v = Ask(L"load");
  EXPECT_EQ(v.at("path"), Utf8(PathOf(kCandidates[0])));
  EXPECT_EQ(v.at("text"), "Cache leeren");
}

TEST_F(ResourceSearchTest, AFileThatDoesNotLoadIsPassedOver) {
  // The German file next to the program is damaged; the English one in the
  // installation folder is the next that loads.
  ::SHCreateDirectoryExW(nullptr, (exeDir_.path() + L"resources\\de-DE").c_str(), nullptr);
  ASSERT_TRUE(WriteFile(PathOf(kCandidates[0]), "not a library"));
  Place(kCandidates[3]);
  const Values v = Ask(L"load");
  EXPECT_EQ(v.at("module"), "1");
  EXPECT_EQ(v.at("path"), Utf8(PathOf(kCandidates[3])));
  EXPECT_EQ(v.at("text"), "Clear Cache");
}

TEST_F(ResourceSearchTest, NothingInstalledGivesNoModule) {
  const Values v = Ask(L"load");
  EXPECT_EQ(v.at("module"), "0");
  EXPECT_EQ(v.at("path"), Utf8(PathOf(kCandidates[5]))) << "the buffer holds the last path tried";
}

}  // namespace
