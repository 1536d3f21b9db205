// CGdiPlusBitmap: a GDI+ bitmap read from a file (JPEG, PNG, BMP...). The
// owner starts GDI+ through the object (StartGdiPlus) before loading; the
// destructor deletes the bitmap, releases the memory stream it was read from
// and shuts GDI+ down again.
#pragma once

#include <windows.h>

#include <cstdint>

namespace Gdiplus {
class Bitmap;
}
struct IStream;

namespace engb::tray::ui {

class CGdiPlusBitmap {
 public:
  CGdiPlusBitmap() = default;
  virtual ~CGdiPlusBitmap();
  CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
  CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;

  // GdiplusStartup (version 1); true when GDI+ runs for this object.
  bool StartGdiPlus();

  // Replaces the bitmap by the picture in file. False when the file cannot
  // be opened or read, is empty, or is not a picture GDI+ can decode.
  bool Load(const wchar_t* file);

  // The loaded bitmap, or null.
  Gdiplus::Bitmap* bitmap() const { return m_bitmap; }

 private:
  void Release();

  ULONG_PTR m_token = 0;
  Gdiplus::Bitmap* m_bitmap = nullptr;
  IStream* m_stream = nullptr;
};

}  // namespace engb::tray::ui
