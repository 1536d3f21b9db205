/*
 * Reads a whole picture file into a memory stream and lets GDI+ decode it from there, so the file
 * is closed again when Load returns. Bitmap and stream are kept and released together.
 */
#include "tray/ui/gdiplus_bitmap.h"

#include "common/win/unique_handle.h"

#include <objidl.h>
#include <gdiplus.h>

namespace engb::tray::ui {

CGdiPlusBitmap::~CGdiPlusBitmap() {
  // GDI+ objects must be gone before GdiplusShutdown.
  Release();
  if (m_token) Gdiplus::GdiplusShutdown(m_token);
}

bool CGdiPlusBitmap::StartGdiPlus() {
  if (m_token) return true;
  Gdiplus::GdiplusStartupInput input;  // version 1
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
  m_token = token;
  return true;
}

void CGdiPlusBitmap::Release() {
  // The bitmap goes before its stream, since GDI+ may read from the stream for as long as the
  // bitmap lives.
  delete m_bitmap;
  m_bitmap = nullptr;
  if (m_stream) m_stream->Release();
  m_stream = nullptr;
}

bool CGdiPlusBitmap::Load(const wchar_t* file) {
  Release();
  unique_file handle(::CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return false;
  LARGE_INTEGER size{};
  // ReadFile takes a 32-bit count, which sets the upper limit.
  if (!::GetFileSizeEx(handle.get(), &size) || size.QuadPart <= 0 || size.QuadPart > MAXDWORD) return false;
  const DWORD bytes = static_cast<DWORD>(size.QuadPart);

  // The stream frees the block when it is released.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!block) return false;
  void* data = ::GlobalLock(block);
  DWORD read = 0;
  const bool complete = data && ::ReadFile(handle.get(), data, bytes, &read, nullptr) && read == bytes;
  if (data) ::GlobalUnlock(block);
  // The stream owns the block only once it has been created; until then it is freed here.
  if (!complete || ::CreateStreamOnHGlobal(block, TRUE, &m_stream) != S_OK) {
    ::GlobalFree(block);
    m_stream = nullptr;
    return false;
  }
  m_bitmap = Gdiplus::Bitmap::FromStream(m_stream);
  if (!m_bitmap || m_bitmap->GetLastStatus() != Gdiplus::Ok) {
    Release();
    return false;
  }
  return true;
}

}  // namespace engb::tray::ui
