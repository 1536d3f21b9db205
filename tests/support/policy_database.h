// A policy database of its own for a test: the library's database setting
// points into a fresh folder for the life of the object (and back when it
// ends), the access code setting is at its default, and documents are loaded
// with policytool, so child processes see the same database.
#pragma once

#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace engb::test {

class PolicyDatabase {
 public:
  PolicyDatabase();
  const std::wstring& path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return dir_.File(name); }

  // Replaces the content with a JSON document, or with a document file;
  // on failure the tool's exit code and output.
  ::testing::AssertionResult Load(const std::string& json);
  ::testing::AssertionResult LoadFile(const std::wstring& file);
  // The example managed device of tests/data/device.json.
  ::testing::AssertionResult LoadExample();

 private:
  TempDir dir_;
  std::wstring path_;
  ScopedHklmValue location_;
  int documents_ = 0;
};

// Runs policytool.exe (next to the test) with the given arguments.
ChildResult PolicyTool(const std::wstring& arguments);

}  // namespace engb::test
