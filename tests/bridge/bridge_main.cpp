// Test entry. When ENGB_TEST_LAUNCH_RECORD is set (the launch tests set it
// for the programs they start), the executable only records into that file
// how it was started and ends: its path, its command line, then the
// start-up information ("desktop=", "show=" with the show state or "unset")
// and whether it has a console ("console=yes", "no" or "unknown").
#include "common/win/module_path.h"
#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>

extern const char kLogProgramTag[] = "TEST > ";

int wmain(int argc, wchar_t** argv) {
  wchar_t record[MAX_PATH] = L"";
  if (::GetEnvironmentVariableW(L"ENGB_TEST_LAUNCH_RECORD", record, MAX_PATH) > 0) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    const std::string show =
        (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? std::to_string(startup.wShowWindow) : std::string("unset");
    // A process that has a console cannot allocate another one.
    std::string console = "unknown";
    if (::AllocConsole()) {
      console = "no";
      ::FreeConsole();
    } else if (::GetLastError() == ERROR_ACCESS_DENIED) {
      console = "yes";
    }
    engb::test::WriteFile(record, engb::test::Utf8(engb::GetModulePath()) + "\n" +
                                      engb::test::Utf8(::GetCommandLineW()) + "\n" + "desktop=" +
                                      engb::test::Utf8(startup.lpDesktop != nullptr ? startup.lpDesktop : L"") +
                                      "\nshow=" + show + "\nconsole=" + console + "\n");
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
