/*
 * Checks that the path of a skin image is put together from the images folder, the brand as an
 * unsigned decimal number and a name that brings its own leading backslash, and that a path too
 * long for the buffer is refused.
 */
#include "tray/ui/core/skin_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SkinPath, ImagesFolderThenBrandNumberThenName) {
  EXPECT_EQ(engb::tray::ui::FormatSkinImagePath(0, L"\\close.bmp"), L"images\\0\\close.bmp");
  EXPECT_EQ(engb::tray::ui::FormatSkinImagePath(12, L"\\MessageBoxBackground.bmp"),
            L"images\\12\\MessageBoxBackground.bmp");
  EXPECT_EQ(engb::tray::ui::FormatSkinImagePath(4294967295u, L"\\x.bmp"), L"images\\4294967295\\x.bmp");
}

// The limit of 260 includes the terminating null, so 259 characters are the longest path that
// fits. One more gives an empty path rather than a shortened one.
TEST(SkinPath, APathThatDoesNotFitIn260CharactersIsEmpty) {
  const std::wstring prefix = L"images\\7";                      // 8 characters
  const std::wstring fits = L"\\" + std::wstring(250, L'a');    // 8 + 251 = 259
  EXPECT_EQ(engb::tray::ui::FormatSkinImagePath(7, fits), prefix + fits);
  EXPECT_EQ(engb::tray::ui::FormatSkinImagePath(7, fits + L"b"), L"");
}

}  // namespace
