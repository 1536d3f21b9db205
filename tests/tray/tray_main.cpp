// The tray tests run on a desktop of their own with a taskbar, so that the
// tray finds a notification area and screenshots show what a user sees.
#include "tests/support/test_desktop.h"

#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv) {
  const int outside = engb::test::RunOnTestDesktop(L"engb-tray", 1024, 768);
  if (outside >= 0) return outside;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
