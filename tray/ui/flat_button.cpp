/*
 * Takes over the window procedure of a push button and draws its face. Mouse messages become
 * inputs of NextFlatButtonState; a handled input updates the record's state, may start mouse
 * tracking or post the command, and is repainted at once. Other messages, and inputs the state
 * does not use, go through PassOn to the procedure the button had before. The window holds just a
 * raw pointer to its record, so the record must outlive the subclass. Pen and font are shared by
 * the buttons of the process.
 */
#include "tray/ui/flat_button.h"

#include "common/win/unique_handle.h"
#include "tray/ui/skin_font.h"

#include <cwchar>

namespace engb::tray::ui {
namespace {

constexpr COLORREF kFillNormal = RGB(46, 54, 74);
constexpr COLORREF kFillPressed = RGB(42, 49, 66);
constexpr COLORREF kFillHover = RGB(59, 67, 85);
constexpr COLORREF kFrame = RGB(109, 115, 128);
constexpr COLORREF kText = RGB(255, 255, 255);
constexpr int kCorner = 5;
constexpr int kFontPoints = 10;
constexpr DWORD kHoverMs = 10;
constexpr int kMaxText = 256;

// Process-wide, created on first use and kept until exit.
HFONT ButtonFont() {
  // The DPI is read once, so the font keeps the size of the first call for every later paint.
  static const unique_gdi<HFONT> font(CreateSkinFont(kFontPoints, FW_BOLD, WindowDpi(nullptr)));
  return font.get();
}

HPEN ButtonPen() {
  static const unique_gdi<HPEN> pen(::CreatePen(PS_INSIDEFRAME, 0, kFrame));
  return pen.get();
}

COLORREF FillFor(FlatButtonState state) {
  switch (state) {
    case FlatButtonState::kPressed:
      return kFillPressed;
    case FlatButtonState::kHover:
      return kFillHover;
    case FlatButtonState::kNormal:
      break;
  }
  return kFillNormal;
}

void DrawImage(HDC dc, const RECT& area, HBITMAP image) {
  BITMAP info{};
  if (!::GetObjectW(image, sizeof(info), &info)) return;
  HDC source = ::CreateCompatibleDC(dc);
  if (!source) return;
  HGDIOBJ old = ::SelectObject(source, image);
  // Centres the image: in an area from 0 to 40, a 16-pixel image starts at (40 - 16) / 2 = 12. One
  // larger than the area gets a negative offset and sticks out on both sides.
  const int x = area.left + (area.right - area.left - info.bmWidth) / 2;
  const int y = area.top + (area.bottom - area.top - info.bmHeight) / 2;
  if (info.bmBitsPixel == 32) {
    // AC_SRC_ALPHA blends by each pixel's own alpha and expects colours already multiplied by it;
    // the constant 255 adds no further transparency.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::GdiAlphaBlend(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight, blend);
  } else {
    ::BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  }
  ::SelectObject(source, old);
  ::DeleteDC(source);
}

void Repaint(HWND button, FlatButtonState state) {
  HDC dc = ::GetDC(button);
  if (!dc) return;
  PaintFlatButton(button, dc, state);
  ::ReleaseDC(button, dc);
}

// Messages after which the control's own procedure may have painted the
// classic button straight onto the screen (keyboard presses, focus, state
// and text changes, a press it captured itself).
bool OwnProcedurePaints(HWND window, UINT message) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_ENABLE:
    case WM_SETTEXT:
    case WM_UPDATEUISTATE:
    case BM_SETSTATE:
    case BM_SETSTYLE:
      return true;
    case WM_MOUSEMOVE:
      // Moves count only while the button holds the capture, when dragging out of it and back
      // changes its pushed look.
      return ::GetCapture() == window;
    default:
      return false;
  }
}

// A button held down by the keyboard (or by its own capture) shows as pressed.
FlatButtonState ShownState(HWND window, FlatButtonState state) {
  // BM_GETSTATE itself passes through FlatButtonProc, but OwnProcedurePaints does not list it, so
  // asking here does not start another repaint.
  return (::SendMessageW(window, BM_GETSTATE, 0, 0) & BST_PUSHED) ? FlatButtonState::kPressed : state;
}

FlatButtonRecord* RecordOf(HWND window) {
  return reinterpret_cast<FlatButtonRecord*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool CursorInside(HWND window) {
  // Works in screen coordinates and with the cursor's present position, not the one stored in the
  // message.
  POINT cursor{};
  RECT rect{};
  return ::GetCursorPos(&cursor) && ::GetWindowRect(window, &rect) && ::PtInRect(&rect, cursor);
}

// Lets the control's own procedure handle message, then paints the flat face
// over whatever it drew. The record is looked up again afterwards: a click the
// control reported may have ended the dialog and freed it.
LRESULT PassOn(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = ::CallWindowProcW(previous, window, message, wParam, lParam);
  if (!OwnProcedurePaints(window, message)) return result;
  const FlatButtonRecord* record = RecordOf(window);
  if (record && ::IsWindowVisible(window)) Repaint(window, ShownState(window, record->state));
  return result;
}

LRESULT CALLBACK FlatButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  FlatButtonRecord* record = RecordOf(window);
  if (!record) return 0;

  FlatButtonInput input;
  switch (message) {
    case WM_MOUSEMOVE:
      input = FlatButtonInput::kMouseMove;
      break;
    case WM_LBUTTONDOWN:
      input = FlatButtonInput::kLeftButtonDown;
      break;
    case WM_LBUTTONUP:
      input = CursorInside(window) ? FlatButtonInput::kLeftButtonUpInside : FlatButtonInput::kLeftButtonUpOutside;
      break;
    case WM_MOUSELEAVE:
      input = FlatButtonInput::kMouseLeave;
      break;
    case WM_MOUSEHOVER:
      input = FlatButtonInput::kMouseHover;
      break;
    case WM_PAINT: {
      // BeginPaint validates the update region; without it Windows would go on sending WM_PAINT.
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(window, &paint);
      if (dc) PaintFlatButton(window, dc, record->state);
      ::EndPaint(window, &paint);
      return 1;
    }
    case WM_NCDESTROY: {
      // The subclass comes off first, then the button's own procedure still gets this last
      // message, so that it can free what it holds.
      const WNDPROC previous = record->previousProc;
      DetachFlatButton(*record);
      return ::CallWindowProcW(previous, window, message, wParam, lParam);
    }
    default:
      return PassOn(record->previousProc, window, message, wParam, lParam);
  }

  const FlatButtonTransition next = NextFlatButtonState(record->state, input);
  if (!next.handled) return PassOn(record->previousProc, window, message, wParam, lParam);
  record->state = next.state;
  if (next.trackMouse) {
    // A tracking request is used up by the message it delivers, so it is made again each time the
    // transition asks for it.
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_HOVER, window, kHoverMs};
    ::TrackMouseEvent(&track);
  }
  // Posted rather than sent: the dialog acts on the command after this procedure has returned, so
  // the record is still there for the repaint below. The 0 in the high word is BN_CLICKED.
  if (next.click) {
    ::PostMessageW(::GetParent(window), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(window), 0), 0);
  }
  Repaint(window, record->state);
  return 1;
}

}  // namespace

bool IsFlatButtonCandidate(HWND control) {
  wchar_t className[16] = L"";
  // A class name too long for the buffer is cut to 15 characters and so cannot match by accident.
  if (!::GetClassNameW(control, className, 16) || std::wcscmp(className, L"Button") != 0) return false;
  // The mask leaves only the button type: BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1, while a
  // BS_AUTOCHECKBOX gives 3 and is refused.
  const LONG_PTR type = ::GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

std::unique_ptr<FlatButtonRecord> AttachFlatButton(HWND button) {
  auto record = std::make_unique<FlatButtonRecord>();
  record->window = button;
  record->state = FlatButtonState::kNormal;
  ::SetWindowLongPtrW(button, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record.get()));
  // Swapped in after the user data is set, because FlatButtonProc looks for its record there from
  // its first message on.
  record->previousProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FlatButtonProc)));
  ::InvalidateRect(button, nullptr, TRUE);
  return record;
}

void DetachFlatButton(const FlatButtonRecord& record) {
  // After a detach the user data is 0, so a second call, such as the owner's after WM_NCDESTROY,
  // changes nothing.
  if (!::IsWindow(record.window) || RecordOf(record.window) != &record) return;
  ::SetWindowLongPtrW(record.window, GWLP_USERDATA, 0);
  ::SetWindowLongPtrW(record.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record.previousProc));
}

void PaintFlatButton(HWND button, HDC dc, FlatButtonState state) {
  RECT client{};
  ::GetClientRect(button, &client);
  wchar_t text[kMaxText] = L"";
  ::GetWindowTextW(button, text, kMaxText);

  // Created for this paint only; the old brush must be back in the DC before fill goes, as GDI
  // does not delete an object that is still selected.
  const unique_gdi<HBRUSH> fill(::CreateSolidBrush(FillFor(state)));
  HGDIOBJ oldPen = ::SelectObject(dc, ButtonPen());
  HGDIOBJ oldBrush = ::SelectObject(dc, fill.get());
  ::RoundRect(dc, client.left, client.top, client.right, client.bottom, kCorner, kCorner);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);

  const HBITMAP image = reinterpret_cast<HBITMAP>(::SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0));
  if (image) {
    DrawImage(dc, client, image);
    return;
  }
  HGDIOBJ oldFont = ::SelectObject(dc, ButtonFont());
  ::SetTextColor(dc, kText);
  ::SetBkMode(dc, TRANSPARENT);
  ::DrawTextW(dc, text, -1, &client, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  ::SelectObject(dc, oldFont);
}

}  // namespace engb::tray::ui
