// Screenshots for the tests of windows: what the screen shows, saved as PNG
// files in the build tree so that a person can look at them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace engb::test {

// The folder for screenshots, "<build>\screenshots\" next to the test
// binaries' folder; created on first use.
std::wstring ScreenshotDir();

// Saves the whole screen, or only the rectangle area (screen coordinates),
// as a PNG file named name (".png" is added) in ScreenshotDir(). True when
// written.
bool SaveScreenshot(const std::wstring& name, const RECT* area = nullptr);
// The same into the file path.
bool SaveScreenshotAs(const std::wstring& path, const RECT* area = nullptr);

// The pixels of the screen area (screen coordinates), row by row from the
// top, as 0x00RRGGBB values; empty when the screen could not be read.
std::vector<uint32_t> CaptureScreen(const RECT& area);

// Saves the screen area that window covers.
bool SaveWindowScreenshot(const std::wstring& name, HWND window);

}  // namespace engb::test
