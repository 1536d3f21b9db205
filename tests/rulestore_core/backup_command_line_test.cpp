/*
 * Pins down how text is quoted for a Windows command line and how an account, a device id and a
 * device name are joined into the backup program's parameters.
 */
#include "outside/rulestore/core/backup_command_line.h"

#include <gtest/gtest.h>

namespace rulestore {
namespace {

TEST(BackupCommandLine, QuotesByTheCommandLineSplittingRules) {
  const struct {
    const wchar_t* value;
    const wchar_t* quoted;
  } cases[] = {
      {L"", L"\"\""},
      {L"plain", L"\"plain\""},
      {L"two words", L"\"two words\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a\\b", L"\"a\\b\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"end\\", L"\"end\\\\\""},
      {L"end\\\\", L"\"end\\\\\\\\\""},
      {L"\" -nobackup \"", L"\"\\\" -nobackup \\\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteArgument(c.value), c.quoted) << testing::PrintToString(c.value);
}

TEST(BackupCommandLine, ParametersNameAccountDeviceAndName) {
  EXPECT_EQ(BackupUiParameters(L"backup@contoso.test", 1001, L"WS-01"),
            L"-account \"backup@contoso.test\" -deviceid 1001 -devicename \"WS-01\"");
  EXPECT_EQ(BackupUiParameters(L"", -1, L"FILESERVER \"main\""),
            L"-account \"\" -deviceid -1 -devicename \"FILESERVER \\\"main\\\"\"");
}

}  // namespace
}  // namespace rulestore
