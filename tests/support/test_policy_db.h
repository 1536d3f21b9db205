// A policy database for one test: redirected into a fresh folder (the
// "PolicyDatabase" setting) with the access code setting at its default, and
// loaded through policytool, which the test's child processes see too.
#pragma once

#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace engb::test {

class TestPolicyDb {
 public:
  TestPolicyDb();
  TestPolicyDb(const TestPolicyDb&) = delete;
  TestPolicyDb& operator=(const TestPolicyDb&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return dir_.File(name); }

  // Loads a JSON document with the tool; the tool's output on failure.
  ::testing::AssertionResult Load(const std::string& json);
  ::testing::AssertionResult LoadFile(const std::wstring& file);
  // The example device of tests/data/device.json.
  ::testing::AssertionResult LoadExample();

 private:
  TempDir dir_;
  std::wstring path_;
  ScopedHklmValue location_;
  int documents_ = 0;
};

// Runs policytool from the build folder.
ChildResult PolicyTool(const std::wstring& arguments);

}  // namespace engb::test
