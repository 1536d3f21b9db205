/*
 * Redirects the policy database setting to a file in a temporary folder and loads documents into
 * it through policytool. Load stores its JSON text as a file and continues in LoadFile, where a
 * non-zero exit code becomes a failed assertion carrying the tool's output.
 */
#include "tests/support/test_policy_db.h"

#include "common/install_locations.h"
#include "common/policy_access.h"
#include "outside/rulestore/settings.h"

namespace engb::test {

ChildResult PolicyTool(const std::wstring& arguments) { return RunChild(L"policytool.exe", arguments); }

// location_ is destroyed before dir_, so the setting no longer points into the folder when that is
// deleted.
TestPolicyDb::TestPolicyDb()
    : path_(dir_.File(L"policy.db")), location_(GetProductRegistryKey(), rulestore::kDatabasePathSetting, path_) {
  DeleteHklmValue32(GetProductRegistryKey(), kPolicyAccessCodeSetting);
}

::testing::AssertionResult TestPolicyDb::Load(const std::string& json) {
  const std::wstring file = dir_.File(L"doc" + std::to_wstring(++documents_) + L".json");
  if (!WriteFile(file, json)) return ::testing::AssertionFailure() << "cannot write the document";
  return LoadFile(file);
}

::testing::AssertionResult TestPolicyDb::LoadFile(const std::wstring& file) {
  // The quotes keep a temporary path with spaces together as one argument.
  const ChildResult result = PolicyTool(L"load \"" + file + L"\"");
  if (result.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "policytool exit " << result.exitCode << ": " << result.output;
}

::testing::AssertionResult TestPolicyDb::LoadExample() { return LoadFile(BinDir() + L"device.json"); }

}  // namespace engb::test
