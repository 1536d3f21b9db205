/*
 * Checks the formatting of string resources with inserts, using strings 1 to 4 of a small library.
 * Each case loads that library anew, calls LoadFormattedString and looks at both the result and
 * the output buffer.
 */
#include "common/formatted_string.h"

#include "common/win/unique_handle.h"
#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace engb;
using namespace engb::test;

namespace {

class LoadFormattedStringTest : public testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data, so that its resources can be read without running any of its code.
    module_.reset(::LoadLibraryExW((BinDir() + L"formatted_strings.dll").c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module_) << ::GetLastError();
    std::fill(std::begin(output_), std::end(output_), L'\0');
  }

  unique_hmodule module_;
  wchar_t output_[2048];
};

TEST_F(LoadFormattedStringTest, AnEscapedMarkerTakesTheInsert) {
  ASSERT_TRUE(LoadFormattedString(output_, 2048, module_.get(), 1, L"World"));
  EXPECT_STREQ(output_, L"Hello, World. Welcome.");
}

TEST_F(LoadFormattedStringTest, TwoEscapesMakeOneMarkerAndNumbersFormat) {
  ASSERT_TRUE(LoadFormattedString(output_, 2048, module_.get(), 2, L"The prompt", 60));
  EXPECT_STREQ(output_, L"The prompt waits 60 seconds");
}

TEST_F(LoadFormattedStringTest, StringsWithoutEscapesAreNotFormatted) {
  const struct {
    UINT id;
    const char* what;
  } cases[] = {
      {3, "no escapes"},
      {4, "only broken escapes"},
      {99, "missing string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer gets known text first, because a failing call must also leave it as it was.
    wcscpy_s(output_, L"untouched");
    EXPECT_FALSE(LoadFormattedString(output_, 2048, module_.get(), c.id, L"insert"));
    EXPECT_STREQ(output_, L"untouched");
  }
}

TEST_F(LoadFormattedStringTest, ATooSmallBufferFails) {
  // The full text has 22 characters and needs a terminator, far more than 5.
  EXPECT_FALSE(LoadFormattedString(output_, 5, module_.get(), 1, L"World"));
}

}  // namespace
