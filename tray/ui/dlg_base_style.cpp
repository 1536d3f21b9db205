/*
 * Connects a modal dialog to the C++ object behind it and gives it a light look. DoModal passes
 * the object's address as the creation parameter, DialogProc stores it in the window's user data
 * at WM_INITDIALOG, and later messages are routed through it to the object's handlers. The colour
 * brush and the icons belong to the object and are released at WM_DESTROY. Owner-drawn buttons are
 * painted by a free function that needs nothing but the draw item.
 */
#include "tray/ui/dlg_base_style.h"

#include "tray/ui/center_on_desktop.h"
#include "tray/ui/color_button.h"

namespace engb::tray::ui {
namespace {

constexpr COLORREF kLightButtonFill = RGB(235, 235, 235);
constexpr COLORREF kLightButtonFrame = RGB(100, 100, 100);
constexpr COLORREF kDarkText = RGB(46, 46, 48);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kLightButtonCorner = 10;
constexpr int kLightButtonPoints = 10;
// Includes the terminator, so a caption is drawn with at most 255 characters.
constexpr int kMaxButtonText = 256;

CDlgBaseStyle* ObjectOf(HWND dialog) {
  return reinterpret_cast<CDlgBaseStyle*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

}  // namespace

CDlgBaseStyle::CDlgBaseStyle(HMODULE resourceModule, LANGID languageId)
    : m_resourceModule(resourceModule), m_languageId(languageId) {}

CDlgBaseStyle::~CDlgBaseStyle() = default;

INT_PTR CDlgBaseStyle::OnDestroy() { return 0; }

// Draws nothing itself; BeginPaint validates the update region and has the background erased if
// that is pending.
INT_PTR CDlgBaseStyle::OnPaint(HWND dialog) {
  PAINTSTRUCT paint;
  ::BeginPaint(dialog, &paint);
  ::EndPaint(dialog, &paint);
  return 0;
}

INT_PTR CDlgBaseStyle::OnShowWindow(HWND, WPARAM) { return 1; }

void CDlgBaseStyle::OnTimer(HWND, UINT_PTR) {}

// The window keeps a plain pointer to this object, which must therefore stay alive until the call
// returns. The result is the value given to EndDialog, or -1 when the dialog could not be created.
INT_PTR CDlgBaseStyle::DoModal(UINT dialogId, HWND owner) {
  return ::DialogBoxParamW(m_resourceModule, MAKEINTRESOURCEW(dialogId), owner, &DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

// The window does not take over icons set with WM_SETICON, so the members keep them. Each size is
// loaded and set separately: if one fails, the other is still used and the result is false.
bool CDlgBaseStyle::SetDialogIcons(HWND dialog, const wchar_t* iconFile) {
  m_largeIcon.reset(static_cast<HICON>(::LoadImageW(nullptr, iconFile, IMAGE_ICON, 32, 32, LR_LOADFROMFILE)));
  m_smallIcon.reset(static_cast<HICON>(::LoadImageW(nullptr, iconFile, IMAGE_ICON, 16, 16, LR_LOADFROMFILE)));
  if (m_largeIcon) ::SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_largeIcon.get()));
  if (m_smallIcon) ::SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon.get()));
  return m_largeIcon && m_smallIcon;
}

void CDlgBaseStyle::ReleaseBrushAndIcons() {
  m_staticBrush.reset();
  m_largeIcon.reset();
  m_smallIcon.reset();
}

INT_PTR CDlgBaseStyle::OnControlColour(HDC dc) {
  // 0 tells the dialog manager to use its default colours.
  if (!m_ownColours) return 0;
  ::SetTextColor(dc, kDarkText);
  ::SetBkMode(dc, TRANSPARENT);
  // Created on first use and then reused for each control; the system paints with the returned
  // handle but does not delete it, so the object has to keep it.
  if (!m_staticBrush) m_staticBrush.reset(::CreateSolidBrush(kWhite));
  return reinterpret_cast<INT_PTR>(m_staticBrush.get());
}

INT_PTR CALLBACK CDlgBaseStyle::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<CDlgBaseStyle*>(lParam);
    ::SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    // The user data is already set, so messages sent by this move can reach the object's handlers
    // before OnInitDialog has run.
    CenterOnDesktop(dialog);
    return self ? self->OnInitDialog(dialog, wParam, lParam) : FALSE;
  }
  CDlgBaseStyle* self = ObjectOf(dialog);
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object yet and get the default
  // handling.
  if (!self) return 0;
  switch (message) {
    case WM_COMMAND:
      return self->OnCommand(dialog, wParam, lParam);
    case WM_TIMER:
      self->OnTimer(dialog, wParam);
      return 0;
    case WM_PAINT:
      return self->OnPaint(dialog);
    case WM_SHOWWINDOW:
      self->OnShowWindow(dialog, wParam);
      // The handler's own result is dropped; 0 leaves the message to the default dialog handling.
      return 0;
    case WM_DESTROY:
      self->ReleaseBrushAndIcons();
      ::SendMessageW(dialog, WM_CLOSE, 0, 0);
      return self->OnDestroy();
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Owner-drawn items other than buttons are left unhandled.
      if (!item || item->CtlType != ODT_BUTTON) return 0;
      PaintLightButton(*item);
      return 1;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return self->OnControlColour(reinterpret_cast<HDC>(wParam));
    default:
      return 0;
  }
}

void PaintLightButton(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const RECT& rect = item.rcItem;
  const unique_gdi<HBRUSH> fill(::CreateSolidBrush(kLightButtonFill));
  const unique_gdi<HPEN> frame(::CreatePen(PS_SOLID, 1, kLightButtonFrame));
  // The previous brush and pen are put back after drawing, because fill and frame are deleted at
  // the end of the function and a GDI object must not be deleted while selected.
  HGDIOBJ oldBrush = ::SelectObject(dc, fill.get());
  HGDIOBJ oldPen = ::SelectObject(dc, frame.get());
  ::RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, kLightButtonCorner, kLightButtonCorner);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);

  wchar_t text[kMaxButtonText] = L"";
  ::GetWindowTextW(item.hwndItem, text, kMaxButtonText);
  // A negative height asks for the character height without internal leading: 10 points at 96 dpi
  // give 10 * 96 / 72, rounded to 13 pixels.
  const CColorButton button(::CreateFontW(-::MulDiv(kLightButtonPoints, ::GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0,
                                          0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"TAHOMA"));
  // If the font could not be created, the text is drawn in the font already selected.
  HGDIOBJ oldFont = button.font() ? ::SelectObject(dc, button.font()) : nullptr;
  ::SetTextColor(dc, kDarkText);
  ::SetBkMode(dc, TRANSPARENT);
  RECT textRect = rect;
  ::DrawTextW(dc, text, -1, &textRect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // Has to happen before button goes out of scope and deletes its font.
  if (oldFont) ::SelectObject(dc, oldFont);
}

}  // namespace engb::tray::ui
