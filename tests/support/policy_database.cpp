/*
 * Gives a test a policy database in a temporary folder and fills it by running policytool as a
 * child process. The constructor points the database setting at that folder. Load writes its JSON
 * to a file and hands it to LoadFile, which turns the tool's exit code into a test assertion.
 */
#include "tests/support/policy_database.h"

#include "common/install_locations.h"
#include "common/policy_access.h"
#include "outside/rulestore/settings.h"

namespace engb::test {

namespace {

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

}  // namespace

ChildResult PolicyTool(const std::wstring& arguments) { return RunChild(L"policytool.exe", arguments); }

// The members depend on their order: path_ is built from dir_, and location_ from path_.
// Destruction runs backwards, so the setting is put back before the folder is deleted.
PolicyDatabase::PolicyDatabase()
    : path_(dir_.File(L"policy.db")), location_(GetProductRegistryKey(), rulestore::kDatabasePathSetting, path_) {
  DeleteHklmValue32(GetProductRegistryKey(), kPolicyAccessCodeSetting);
}

::testing::AssertionResult PolicyDatabase::Load(const std::string& json) {
  // The counter gives each document its own file, doc1.json, then doc2.json.
  const std::wstring file = dir_.File(L"doc" + std::to_wstring(++documents_) + L".json");
  if (!WriteFile(file, json)) return ::testing::AssertionFailure() << "cannot write the document";
  return LoadFile(file);
}

::testing::AssertionResult PolicyDatabase::LoadFile(const std::wstring& file) {
  const ChildResult result = PolicyTool(L"load " + Quoted(file));
  if (result.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "policytool exit " << result.exitCode << ": " << result.output;
}

::testing::AssertionResult PolicyDatabase::LoadExample() { return LoadFile(BinDir() + L"device.json"); }

}  // namespace engb::test
