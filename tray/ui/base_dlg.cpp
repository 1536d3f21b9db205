/*
 * Gives a dialog its bitmap background, fonts and flat buttons, and handles the messages that keep
 * the skin intact. Setup methods fill the members with GDI objects and button records; the message
 * methods only read the skin brush, so a dialog whose skin failed to load still paints, in the
 * system colour. The controls are lent handles that the object owns, which is why ReleaseResources
 * has to wait until the dialog no longer needs them. Dragging uses one start point shared by the
 * process, set on button down and read on each captured move.
 */
#include "tray/ui/base_dlg.h"

#include "common/logging.h"
#include "common/outside/uitext.h"
#include "tray/ui/skin_font.h"
#include "tray/ui/skin_image_path.h"
#include "tray/ui/ui_constants.h"

#include <windowsx.h>

namespace engb::tray::ui {
namespace {

// Where the left button went down on a dialog's background, in its client
// coordinates; shared by every dialog of the process.
POINT g_dragStart{};

// A null font is not sent, because WM_SETFONT with null would switch the controls to the system
// font; ids the dialog does not have are skipped.
void SetFont(HWND dialog, HFONT font, std::initializer_list<int> controlIds) {
  if (!font) return;
  for (const int id : controlIds) {
    HWND control = ::GetDlgItem(dialog, id);
    if (control) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
}

}  // namespace

CBaseDlg::~CBaseDlg() { ReleaseResources(); }

bool CBaseDlg::SetDialogSkin(HWND dialog, const wchar_t* name) {
  RECT rect{};
  ::GetWindowRect(dialog, &rect);
  const std::wstring path = SkinImagePath(name);
  // The size is that of the whole window, frame included, and LoadImage stretches the file to it,
  // so the dialog needs its final size before this call.
  const unique_gdi<HBITMAP> bitmap(static_cast<HBITMAP>(::LoadImageW(
      nullptr, path.c_str(), IMAGE_BITMAP, rect.right - rect.left, rect.bottom - rect.top, LR_LOADFROMFILE)));
  if (!bitmap) {
    LogMessage(kLogSkinNotLoaded, path.c_str(), static_cast<int>(::GetLastError()));
    return static_cast<bool>(m_skinBrush);
  }
  // The brush outlives the bitmap, which is deleted on return. The old brush is replaced only once
  // a new one exists.
  if (HBRUSH brush = ::CreatePatternBrush(bitmap.get())) m_skinBrush.reset(brush);
  return static_cast<bool>(m_skinBrush);
}

bool CBaseDlg::CreateFonts(HWND dialog, int headingPoints, int textPoints) {
  // Both old fonts are deleted first, so a failure leaves null and not a font of the former size.
  // After a second call, controls given the old fonts need UseHeadingFont and UseTextFont again.
  m_headingFont.reset();
  m_textFont.reset();
  m_headingFont.reset(CreateSkinFont(headingPoints, FW_BOLD, WindowDpi(dialog)));
  if (!m_headingFont) LogMessage(kLogHeadingFontFailed, static_cast<int>(::GetLastError()));
  m_textFont.reset(CreateSkinFont(textPoints, FW_NORMAL, WindowDpi(dialog)));
  if (!m_textFont) LogMessage(kLogTextFontFailed, static_cast<int>(::GetLastError()));
  return m_headingFont && m_textFont;
}

void CBaseDlg::SetCloseButtonImage(HWND dialog) {
  HWND close = ::GetDlgItem(dialog, IDC_SKIN_CLOSE);
  if (!close) return;
  const std::wstring path = SkinImagePath(kSkinCloseButton);
  // A DIB section keeps the bitmap's alpha channel for the flat painter.
  unique_gdi<HGDIOBJ> image(::LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                         LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!image) return;
  ::SendMessageW(close, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image.get()));
  // BM_SETIMAGE does not hand the bitmap over to the button, so it is kept here until
  // ReleaseResources; letting it go at the end of this method would leave the button with a
  // deleted handle.
  m_images.push_back(std::move(image));
}

void CBaseDlg::SubclassButtons(HWND dialog) {
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // A button whose user data is already set is passed over, so that slot is not taken twice.
    if (IsFlatButtonCandidate(child) && !::GetWindowLongPtrW(child, GWLP_USERDATA)) {
      m_buttons.push_back(AttachFlatButton(child));
    }
  }
}

// A control's device context starts at the control's own corner, so the brush origin is shifted
// back by the control's position in the dialog. A control at client (40, 120) gets the origin
// (-40, -120), and its first pixel shows the skin's pixel (40, 120). The dialog itself, or a null
// control, keeps the origin (0, 0).
HBRUSH CBaseDlg::PrepareSkinnedControl(HWND dialog, HDC dc, HWND control) const {
  ::SetBkMode(dc, TRANSPARENT);
  POINT origin{};
  if (control && control != dialog) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    origin = {rect.left, rect.top};
    ::ScreenToClient(dialog, &origin);
  }
  ::SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
  return m_skinBrush.get();
}

INT_PTR CBaseDlg::WhiteTextOnSkin(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) const {
  HDC dc = reinterpret_cast<HDC>(wParam);
  ::SetTextColor(dc, RGB(255, 255, 255));
  const HWND control = message == WM_CTLCOLORDLG ? dialog : reinterpret_cast<HWND>(lParam);
  return reinterpret_cast<INT_PTR>(PrepareSkinnedControl(dialog, dc, control));
}

INT_PTR CBaseDlg::HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      if (!::GetUpdateRect(dialog, nullptr, FALSE)) return 0;
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(dialog, &paint);
      // A nonzero wParam skips the fill, but BeginPaint and EndPaint still run and validate the
      // update region.
      if (dc && wParam == 0) {
        // Without a skin the dialog keeps the ordinary dialog colour.
        ::FillRect(dc, &paint.rcPaint, m_skinBrush ? m_skinBrush.get() : ::GetSysColorBrush(COLOR_3DFACE));
      }
      ::EndPaint(dialog, &paint);
      return 0;
    }
    case WM_CTLCOLORBTN:
      return reinterpret_cast<INT_PTR>(
          PrepareSkinnedControl(dialog, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_LBUTTONDOWN:
      ::SetCapture(dialog);
      g_dragStart = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      return 0;
    case WM_MOUSEMOVE:
      // The coordinates are relative to the client area, which moves along with the window, so the
      // start point stays fixed during a drag. Pressed at (10, 10) with the cursor now at (14,
      // 13), the window moves 4 right and 3 down, and the cursor is over (10, 10) again. The
      // capture keeps moves coming when the cursor leaves the dialog.
      if (::GetCapture() == dialog) {
        RECT rect{};
        ::GetWindowRect(dialog, &rect);
        ::SetWindowPos(dialog, nullptr, rect.left + GET_X_LPARAM(lParam) - g_dragStart.x,
                       rect.top + GET_Y_LPARAM(lParam) - g_dragStart.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_LBUTTONUP:
      ::ReleaseCapture();
      return 0;
    default:
      return 0;
  }
}

void CBaseDlg::UseHeadingFont(HWND dialog, std::initializer_list<int> controlIds) const {
  SetFont(dialog, m_headingFont.get(), controlIds);
}

void CBaseDlg::UseTextFont(HWND dialog, std::initializer_list<int> controlIds) const {
  SetFont(dialog, m_textFont.get(), controlIds);
}

// Leaves each member empty, so the destructor may run it again after an explicit call. The button
// records are detached before the vector destroys them.
void CBaseDlg::ReleaseResources() {
  m_skinBrush.reset();
  m_headingFont.reset();
  m_textFont.reset();
  m_images.clear();
  for (const auto& record : m_buttons) DetachFlatButton(*record);
  m_buttons.clear();
}

}  // namespace engb::tray::ui
