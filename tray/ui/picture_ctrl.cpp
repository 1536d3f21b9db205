/*
 * Takes over a dialog control so that an object paints it. Attach stores the object in the
 * control's user data and installs PictureProc, which paints through the object and passes other
 * messages to the previous procedure. The object must come from new, since Detach deletes it when
 * the control is destroyed.
 */
#include "tray/ui/picture_ctrl.h"

namespace engb::tray::ui {
namespace {

constexpr int kIconSize = 32;

LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* picture = reinterpret_cast<IPictureCtrl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!picture) return ::DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      ::BeginPaint(window, &paint);
      ::EndPaint(window, &paint);
      // BeginPaint and EndPaint have marked the area as painted, without which WM_PAINT would keep
      // coming; the picture is then drawn over it through a separate device context.
      picture->Paint();
      return 0;
    }
    case WM_DESTROY: {
      // Read first, because Detach deletes the object.
      const WNDPROC previous = picture->GetPrevWndProc();
      picture->Detach();
      return ::CallWindowProcW(previous, window, message, wParam, lParam);
    }
    default:
      return ::CallWindowProcW(picture->GetPrevWndProc(), window, message, wParam, lParam);
  }
}

}  // namespace

// On false the caller still owns the object; on true the control's destruction frees it.
bool CPictureCtrl::Attach(HWND control) {
  if (!::IsWindow(control)) return false;
  m_hWnd = control;
  ::SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<IPictureCtrl*>(this)));
  m_prevWndProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PictureProc)));
  ::InvalidateRect(control, nullptr, TRUE);
  return true;
}

void CPictureCtrl::Detach() {
  ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevWndProc));
  ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
  delete this;
}

void CIconPicture::Paint() {
  // Loading is tried once, so a missing file is not looked for again at each paint.
  if (!m_iconTried) {
    m_iconTried = true;
    m_icon.reset(static_cast<HICON>(
        ::LoadImageW(nullptr, m_iconFile.c_str(), IMAGE_ICON, kIconSize, kIconSize, LR_LOADFROMFILE)));
  }
  if (!m_icon) return;
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return;
  ::DrawIconEx(dc, 0, 0, m_icon.get(), kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
  ::ReleaseDC(m_hWnd, dc);
}

bool LoadIconPicture(const wchar_t* iconFile, HWND control) {
  auto* picture = new CIconPicture(iconFile ? iconFile : L"");
  if (picture->Attach(control)) return true;
  delete picture;
  return false;
}

}  // namespace engb::tray::ui
