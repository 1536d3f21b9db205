// policytool: seeds the policy database from a JSON document that describes
// a whole managed device, and prints the database back as JSON.
//
//   policytool [--code CODE] load FILE.json   replace the whole content
//   policytool [--code CODE] dump             print the content
//
// CODE is the policy database access code; without it the tool uses the
// code configured for this machine. Exit code 0 on success, 1 on failure
// (reason on standard error), 64 for a wrong command line.
#include "common/win/text_convert.h"
#include "common/win/unique_handle.h"
#include "outside/rulestore/core/policy_json.h"
#include "outside/rulestore/policy_store_admin.h"
#include "outside/rulestore/store_settings.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 64;

void Write(DWORD stream, const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int Fail(const std::string& message) {
  Write(STD_ERROR_HANDLE, "policytool: " + message + "\n");
  return kExitFailure;
}

int Usage() {
  Write(STD_ERROR_HANDLE,
        "usage: policytool [--code CODE] load FILE.json\n"
        "       policytool [--code CODE] dump\n");
  return kExitUsage;
}

bool ReadWholeFile(const std::wstring& path, std::string& content) {
  engb::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  char buffer[65536];
  DWORD got = 0;
  content.clear();
  for (;;) {
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return false;
    if (got == 0) return true;
    content.append(buffer, got);
  }
}

int Load(const std::string& code, const std::wstring& path) {
  const std::string name = engb::Utf8FromWide(path);
  std::string json;
  if (!ReadWholeFile(path, json)) return Fail(name + ": cannot read the file");
  rulestore::PolicyDocument doc;
  std::string error;
  if (!rulestore::ParsePolicyDocument(json, doc, error)) return Fail(name + ": " + error);
  if (!CPolicyStoreAdmin::Load(code.c_str(), doc, error)) return Fail(error);
  Write(STD_OUTPUT_HANDLE, "policytool: loaded " + name + "\n");
  return 0;
}

int Dump(const std::string& code) {
  rulestore::PolicyDocument doc;
  std::string error;
  if (!CPolicyStoreAdmin::Dump(code.c_str(), doc, error)) return Fail(error);
  Write(STD_OUTPUT_HANDLE, rulestore::WritePolicyDocument(doc));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  std::string code;
  if (args.size() >= 2 && args[0] == L"--code") {
    code = engb::Utf8FromWide(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  } else {
    code = rulestore::ConfiguredAccessCode();
  }
  if (args.size() == 2 && args[0] == L"load") return Load(code, args[1]);
  if (args.size() == 1 && args[0] == L"dump") return Dump(code);
  return Usage();
}
