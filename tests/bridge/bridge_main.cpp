// Test entry. When ENGB_TEST_LAUNCH_RECORD is set (the launch tests set it
// for the programs they start), the executable only records its path and
// command line into that file and ends.
#include "common/win/module_path.h"
#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

extern const char kLogProgramTag[] = "TEST > ";

int wmain(int argc, wchar_t** argv) {
  wchar_t record[MAX_PATH] = L"";
  if (::GetEnvironmentVariableW(L"ENGB_TEST_LAUNCH_RECORD", record, MAX_PATH) > 0) {
    engb::test::WriteFile(record, engb::test::Utf8(engb::GetModulePath()) + "\n" +
                                      engb::test::Utf8(::GetCommandLineW()) + "\n");
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
