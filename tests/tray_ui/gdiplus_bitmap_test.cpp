// CGdiPlusBitmap reads pictures through a memory stream.
#include "tests/support/win_test_support.h"
#include "tray/ui/gdiplus_bitmap.h"

#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>

using namespace engb::test;
using engb::tray::ui::CGdiPlusBitmap;

namespace {

TEST(GdiPlusBitmap, LoadsPicturesAndRefusesEverythingElse) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File(L"empty.jpg"), ""));
  ASSERT_TRUE(WriteFile(dir.File(L"text.jpg"), "not a picture, only some text"));
  const std::string jpeg = ReadFile(BinDir() + L"images\\traynote_bkg.jpg");
  // Makes sure that the first 20 bytes are only a part of the picture; otherwise cut.jpg would be
  // a complete file and the refusal expected below would be wrong.
  ASSERT_GT(jpeg.size(), 100u);
  ASSERT_TRUE(WriteFile(dir.File(L"cut.jpg"), jpeg.substr(0, 20)));

  // missing.jpg is deliberately never written, while the other three bad files exist and fail
  // because of their content.
  const struct {
    std::wstring file;
    bool loads;
    UINT width, height;
  } cases[] = {
      {BinDir() + L"images\\traynote_bkg.jpg", true, 300, 175},
      {BinDir() + L"images\\0\\MessageBoxBackground.bmp", true, 340, 190},
      {dir.File(L"missing.jpg"), false, 0, 0},
      {dir.File(L"empty.jpg"), false, 0, 0},
      {dir.File(L"text.jpg"), false, 0, 0},
      {dir.File(L"cut.jpg"), false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.file));
    // Each case gets a new object, so a picture from an earlier case cannot pass for the result of
    // this one. GDI+ has to be started before Load can decode anything.
    CGdiPlusBitmap picture;
    ASSERT_TRUE(picture.StartGdiPlus());
    EXPECT_EQ(picture.Load(c.file.c_str()), c.loads);
    EXPECT_EQ(picture.bitmap() != nullptr, c.loads);
    if (c.loads) {
      EXPECT_EQ(picture.bitmap()->GetWidth(), c.width);
      EXPECT_EQ(picture.bitmap()->GetHeight(), c.height);
    }
  }
}

TEST(GdiPlusBitmap, AFailedLoadDropsThePicturePresentBefore) {
  CGdiPlusBitmap picture;
  ASSERT_TRUE(picture.StartGdiPlus());
  // This load has to succeed, or the null pointer at the end would prove nothing.
  ASSERT_TRUE(picture.Load((BinDir() + L"images\\traynote_bkg.jpg").c_str()));
  EXPECT_FALSE(picture.Load((BinDir() + L"images\\no-such-picture.jpg").c_str()));
  EXPECT_EQ(picture.bitmap(), nullptr);
}

}  // namespace
