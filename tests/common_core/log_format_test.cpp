/*
 * Pins the exact text and decisions of the log helpers with literal expectations: column widths,
 * the mutex name built from a log path, the date and time field, line break removal and the choice
 * between appending and restarting. The helpers get plain values, so no log file is touched and
 * the tests share no state.
 */
#include "common/core/log_format.h"

#include <gtest/gtest.h>

namespace engb::logfmt {
namespace {

TEST(LogColumns, PadsAndCutsToEightCharacters) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"", L"        "},
      {L"bob", L"bob     "},
      {L"exactly8", L"exactly8"},
      {L"administrator", L"administ"},
  };
  for (const auto& c : cases) EXPECT_EQ(FixedColumn(c.in), c.out) << "input: " << testing::PrintToString(c.in);
}

// Dots in folder names are ignored; "a.b.exe" keeps "a.b", and ".exe" leaves eight blanks.
TEST(LogColumns, ProgramColumnCutsAtTheLastDotOfTheFileName) {
  const struct {
    const wchar_t* path;
    const wchar_t* column;
  } cases[] = {
      {L"C:\\Program Files\\x\\Engbridge.exe", L"Engbridg"},
      {L"C:\\dir.with.dots\\a.b.exe", L"a.b     "},
      {L"C:\\x\\Deskwatch", L"Deskwatc"},
      {L"tray.exe", L"tray    "},
      {L"C:\\x\\.exe", L"        "},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramColumn(c.path), c.column) << testing::PrintToString(c.path);
}

TEST(LogMutexName, ReplacesEveryBackslash) {
  EXPECT_EQ(MutexNameForPath(L"C:\\x\\y.log"), L"Global\\C:_x_y.log");
  EXPECT_EQ(MutexNameForPath(L"\\\\server\\share\\a.log"), L"Global\\__server_share_a.log");
  EXPECT_EQ(MutexNameForPath(L"plain.log"), L"Global\\plain.log");
}

// The limit itself still appends: 5242880 is 5 * 1024 * 1024, and the debug flag doubles it. An
// existing empty file gets a header just like a missing one. The 0xFFFFFFFF row needs an unsigned
// comparison, as -1 would count as small.
TEST(LogSizeRule, RestartsOnlyPastTheLimit) {
  const struct {
    bool exists;
    std::uint32_t size;
    bool debug;
    FileAction action;
  } cases[] = {
      {false, 0, false, FileAction::AppendWithHeader},
      {true, 0, false, FileAction::AppendWithHeader},
      {true, 1, false, FileAction::Append},
      {true, 5242880, false, FileAction::Append},
      {true, 5242881, false, FileAction::RestartWithHeader},
      {true, 5242881, true, FileAction::Append},
      {true, 10485760, true, FileAction::Append},
      {true, 10485761, true, FileAction::RestartWithHeader},
      {true, 0xFFFFFFFF, false, FileAction::RestartWithHeader},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideFileAction(c.exists, c.size, c.debug), c.action)
        << "exists=" << c.exists << " size=" << c.size << " debug=" << c.debug;
  }
}

TEST(LogDateTime, TwoDigitFieldsLikeTheRuntime) {
  EXPECT_EQ(DateTimeField(2026, 12, 16, 8, 5, 9), "12/16/26 08:05:09");
  EXPECT_EQ(DateTimeField(2000, 1, 2, 23, 59, 59), "01/02/00 23:59:59");
}

// Each CR and LF turns into its own blank, so "\r\n" gives two and the text stays on one line.
TEST(LogMessageText, LineBreaksBecomeBlanks) {
  std::string text = "threat\r\n12/16/26 08:00:00 forged\nline\r";
  FlattenLineBreaks(text);
  EXPECT_EQ(text, "threat  12/16/26 08:00:00 forged line ");
}

}  // namespace
}  // namespace engb::logfmt
