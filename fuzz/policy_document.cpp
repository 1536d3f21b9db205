// The policy seeding tool's JSON document (policytool load and dump): what
// loads must dump, and what dumps must load again.
//
// Input: one document text.
//
// Checks: a document that reads is written, the written text reads without
// error, and writing that gives the same text again.
#include "fuzz/support/fuzz_check.h"
#include "outside/rulestore/core/policy_json.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rulestore::PolicyDocument document;
  std::string error;
  if (!rulestore::ParsePolicyDocument(text, document, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  const std::string written = rulestore::WritePolicyDocument(document);
  rulestore::PolicyDocument again;
  if (!rulestore::ParsePolicyDocument(written, again, error)) {
    std::fprintf(stderr, "written document refused: %s\n", error.c_str());
    FUZZ_CHECK(!"a written document reads again");
  }
  FUZZ_CHECK(rulestore::WritePolicyDocument(again) == written);
  return 0;
}
