/*
 * Copies an area of the screen into a bitmap through GDI and either saves it as a PNG with GDI+ or
 * returns its raw pixels. The saving functions all end in SaveScreenshotAs, which shares
 * CopyScreen with CaptureScreen. An empty bitmap from CopyScreen means failure, and the callers
 * pass it on as false or an empty vector.
 */
#include "tests/support/screenshot.h"

#include "common/win/unique_handle.h"
#include "tests/support/win_test_support.h"

#include <objidl.h>
#include <gdiplus.h>

namespace engb::test {
namespace {

// The PNG encoder of GDI+.
const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Keeps GDI+ started for the life of the object, and shuts it down only if the start succeeded.
class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  ~GdiplusSession() {
    if (ok_) Gdiplus::GdiplusShutdown(token_);
  }
  bool ok() const { return ok_; }

 private:
  ULONG_PTR token_ = 0;
  bool ok_ = false;
};

}  // namespace

std::wstring ScreenshotDir() {
  std::wstring dir = BinDir();
  dir.pop_back();  // the bin folder's own backslash
  // Swaps the last folder for its sibling: "C:\build\bin" is cut to "C:\build\" and becomes
  // "C:\build\screenshots\".
  dir = dir.substr(0, dir.find_last_of(L'\\') + 1) + L"screenshots\\";
  ::CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

namespace {

// A copy of the screen area in a bitmap of this process.
unique_gdi<HBITMAP> CopyScreen(const RECT& rect) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return {};
  const HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return {};
  // The bitmap is made for the screen DC because a new memory DC holds a monochrome bitmap, and
  // one compatible with that would lose the colours.
  unique_gdi<HBITMAP> bitmap(::CreateCompatibleBitmap(screen, width, height));
  const HDC memory = ::CreateCompatibleDC(screen);
  bool copied = false;
  if (bitmap && memory != nullptr) {
    const HGDIOBJ old = ::SelectObject(memory, bitmap.get());
    // CAPTUREBLT includes layered windows, which a plain SRCCOPY may leave out.
    copied = ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT) != FALSE;
    ::SelectObject(memory, old);
  }
  if (memory != nullptr) ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  if (!copied) return {};
  return bitmap;
}

}  // namespace

std::vector<uint32_t> CaptureScreen(const RECT& area) {
  const unique_gdi<HBITMAP> bitmap = CopyScreen(area);
  if (!bitmap) return {};
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  const HDC screen = ::GetDC(nullptr);
  // GetDIBits needs a bitmap that is not selected into a DC; CopyScreen has already taken it out
  // of its memory DC.
  const int rows = ::GetDIBits(screen, bitmap.get(), 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  if (rows != height) return {};
  // The fourth byte of a 32-bit BI_RGB pixel has no defined content. Clearing it lets callers
  // compare pixels with plain 0x00RRGGBB values.
  for (uint32_t& pixel : pixels) pixel &= 0x00FFFFFF;
  return pixels;
}

bool SaveScreenshot(const std::wstring& name, const RECT* area) {
  return SaveScreenshotAs(ScreenshotDir() + name + L".png", area);
}

bool SaveScreenshotAs(const std::wstring& path, const RECT* area) {
  // Without an area, the primary monitor is taken, from its corner at 0,0.
  RECT rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (area != nullptr) rect = *area;
  // Declared before the GDI+ image so that it is destroyed after it; GDI+ objects must be gone
  // before the shutdown.
  GdiplusSession gdiplus;
  if (!gdiplus.ok()) return false;
  const unique_gdi<HBITMAP> bitmap = CopyScreen(rect);
  if (!bitmap) return false;
  Gdiplus::Bitmap image(bitmap.get(), nullptr);
  return image.Save(path.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
}

bool SaveWindowScreenshot(const std::wstring& name, HWND window) {
  RECT rect{};
  if (!::GetWindowRect(window, &rect)) return false;
  return SaveScreenshot(name, &rect);
}

}  // namespace engb::test
