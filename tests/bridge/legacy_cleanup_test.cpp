/*
 * Checks which shortcuts RunLegacyCleanup removes, by placing files of both names on the common
 * desktop of the machine and looking for them afterwards.
 */
#include "bridge/legacy_cleanup.h"
#include "tests/support/win_test_support.h"

#include <shlobj.h>

#include <gtest/gtest.h>

using namespace engb::test;

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(LegacyCleanup, DesktopShortcutOf2014GoesAndThatOf2015OnlyWhenThereIsNone) {
  wchar_t desktop[MAX_PATH] = L"";
  ASSERT_TRUE(::SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_COMMON_DESKTOPDIRECTORY, TRUE));
  const std::wstring of2014 = std::wstring(desktop) + L"\\ZELTO 2014.lnk";
  const std::wstring of2015 = std::wstring(desktop) + L"\\ZELTO 2015.lnk";
  // With both files present the 2014 one goes and the 2015 one stays; standing alone, the 2015 one
  // goes too. The loop deletes it after each case, so a kept file does not remain on the desktop.
  const struct {
    bool with2014;
    bool keeps2015;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.with2014 ? "both shortcuts" : "only the 2015 shortcut");
    if (c.with2014) {
      ASSERT_TRUE(WriteFile(of2014, "shortcut"));
    }
    ASSERT_TRUE(WriteFile(of2015, "shortcut"));
    RunLegacyCleanup();
    EXPECT_FALSE(Exists(of2014));
    EXPECT_EQ(Exists(of2015), c.keeps2015);
    ::DeleteFileW(of2015.c_str());
  }
}

}  // namespace
