#include "tests/tray_ui/ui_test_support.h"

#include "common/install_locations.h"
#include "outside/corekit/settings.h"
#include "tray/ui/skin_font.h"

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdlib>
#include <memory>

namespace engb::test::ui {
namespace {

constexpr wchar_t kOwnerClass[] = L"TrayUiTestOwner";

void SendMouse(DWORD flags, LONG dx = 0, LONG dy = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dy = dy;
  input.mi.dwFlags = flags;
  ::SendInput(1, &input, sizeof(input));
}

bool PngEncoder(CLSID* clsid) {
  UINT count = 0;
  UINT bytes = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
  std::unique_ptr<BYTE[]> buffer(new BYTE[bytes]);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.get());
  if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(encoders[i].MimeType) == L"image/png") {
      *clsid = encoders[i].Clsid;
      return true;
    }
  }
  return false;
}

struct FindContext {
  std::wstring prefix;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  auto* find = reinterpret_cast<FindContext*>(context);
  if (ClassOf(window).rfind(find->prefix, 0) == 0) find->found.push_back(window);
  return TRUE;
}

struct ProcessSearch {
  DWORD process;
  std::wstring prefix;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<ProcessSearch*>(context);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == search->process && ::IsWindowVisible(window) && ClassOf(window).rfind(search->prefix, 0) == 0) {
    search->found.push_back(window);
  }
  return TRUE;
}

constexpr wchar_t kDialogClass[] = L"#32770";

// Space a check box or radio button needs beside its text: the box and the
// gap after it.
int CheckBoxSpace() { return ::GetSystemMetrics(SM_CXMENUCHECK) + 4; }
// Space around a text in a push button and in a list view's cell or title.
constexpr int kButtonMargin = 8;
constexpr int kCellMargin = 12;

std::wstring Describe(HWND control) {
  return L"control " + std::to_wstring(::GetDlgCtrlID(control)) + L" (" + ClassOf(control) + L" \"" +
         TextOf(control) + L"\")";
}

RECT ClientRectIn(HWND dialog, HWND control) {
  RECT rect = WindowRect(control);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool Fits(SIZE needed, int width, int height) { return needed.cx <= width && needed.cy <= height; }

void StaticFaults(HWND control, std::vector<std::wstring>& faults) {
  const LONG style = ::GetWindowLongW(control, GWL_STYLE);
  const LONG type = style & SS_TYPEMASK;
  if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE) return;
  if (TextOf(control).empty()) return;
  const bool wrap = (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) && (style & SS_ELLIPSISMASK) == 0;
  RECT client{};
  ::GetClientRect(control, &client);
  if (!Fits(NeededSize(control, wrap), client.right, client.bottom)) faults.push_back(Describe(control) + L": text cut off");
}

void ButtonFaults(HWND control, std::vector<std::wstring>& faults) {
  const LONG type = ::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  if (TextOf(control).empty()) return;
  RECT client{};
  ::GetClientRect(control, &client);
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      if (!Fits(NeededSize(control, false), client.right - CheckBoxSpace(), client.bottom)) {
        faults.push_back(Describe(control) + L": text cut off");
      }
      return;
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: {
      // A flat button (it carries its record) draws in the painter's font.
      const bool flat = ::GetWindowLongPtrW(control, GWLP_USERDATA) != 0;
      const unique_gdi<HFONT> font(flat ? tray::ui::CreateSkinFont(10, FW_BOLD, tray::ui::WindowDpi(control)) : nullptr);
      if (!Fits(NeededSize(control, false, font.get()), client.right - kButtonMargin, client.bottom)) {
        faults.push_back(Describe(control) + L": label cut off");
      }
      return;
    }
    default:
      return;
  }
}

void ListViewFaults(HWND list, std::vector<std::wstring>& faults) {
  HWND header = ListView_GetHeader(list);
  const int columns = header != nullptr ? Header_GetItemCount(header) : 0;
  for (int column = 0; column < columns; ++column) {
    const int width = ListView_GetColumnWidth(list, column);
    wchar_t text[512] = L"";
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = 512;
    ListView_GetColumn(list, column, &info);
    if (ListView_GetStringWidth(list, text) + kCellMargin > width) {
      faults.push_back(Describe(list) + L": column title \"" + text + L"\" cut off");
    }
    for (int item = 0; item < ListView_GetItemCount(list); ++item) {
      ListView_GetItemText(list, item, column, text, 512);
      if (ListView_GetStringWidth(list, text) + kCellMargin > width) {
        faults.push_back(Describe(list) + L": cell \"" + text + L"\" cut off");
      }
    }
  }
}

struct OwnedDialog {
  HWND owner;
  HWND dialog = nullptr;
};

BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM context) {
  auto* find = reinterpret_cast<OwnedDialog*>(context);
  if (::GetWindow(window, GW_OWNER) == find->owner && ::IsWindowVisible(window) && ClassOf(window) == L"#32770") {
    find->dialog = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  for (;;) {
    if (done()) return true;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Keyboard navigation of modeless dialogs, as in a program's own loop.
      HWND root = message.hwnd ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
      if (!root || ClassOf(root) != L"#32770" || !::IsDialogMessageW(root, &message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
      if (done()) return true;
    }
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                                QS_ALLINPUT);
  }
}

void PumpFor(DWORD ms) { PumpUntil([] { return false; }, ms); }

RECT WindowRect(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

SIZE WindowSize(HWND window) {
  const RECT rect = WindowRect(window);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

POINT ClientToScreenPoint(HWND window, int x, int y) {
  POINT point{x, y};
  ::ClientToScreen(window, &point);
  return point;
}

POINT WindowCentre(HWND window) {
  const RECT rect = WindowRect(window);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

POINT ControlCentre(HWND dialog, int controlId) { return WindowCentre(::GetDlgItem(dialog, controlId)); }

bool MoveMouseTo(POINT point) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, (point.x * 65535 + (width - 1) / 2) / (width - 1),
            (point.y * 65535 + (height - 1) / 2) / (height - 1));
  POINT cursor{};
  return ::GetCursorPos(&cursor) && cursor.x == point.x && cursor.y == point.y;
}

void PressLeft() { SendMouse(MOUSEEVENTF_LEFTDOWN); }
void ReleaseLeft() { SendMouse(MOUSEEVENTF_LEFTUP); }

void ClickLeftAt(POINT point) {
  MoveMouseTo(point);
  PressLeft();
  ReleaseLeft();
}

void SendKey(WORD key, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  ::SendInput(1, &input, sizeof(input));
}

void ClickRightAt(POINT point) {
  MoveMouseTo(point);
  SendMouse(MOUSEEVENTF_RIGHTDOWN);
  SendMouse(MOUSEEVENTF_RIGHTUP);
}

COLORREF PixelAt(HWND window, int x, int y) {
  HDC dc = ::GetDC(window);
  const COLORREF colour = ::GetPixel(dc, x, y);
  ::ReleaseDC(window, dc);
  return colour;
}

bool ColourNear(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

int CountPixels(HWND window, const RECT& area, COLORREF colour, int tolerance) {
  HDC dc = ::GetDC(window);
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (ColourNear(::GetPixel(dc, x, y), colour, tolerance)) ++count;
    }
  }
  ::ReleaseDC(window, dc);
  return count;
}

FontInfo FontOf(HWND control) {
  FontInfo info;
  LOGFONTW font{};
  HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0));
  if (handle && ::GetObjectW(handle, sizeof(font), &font)) info = {font.lfHeight, font.lfWeight, font.lfFaceName};
  return info;
}

SIZE NeededSize(HWND control, bool wrap, HFONT font) {
  const std::wstring text = TextOf(control);
  RECT rect{0, 0, WindowSize(control).cx, 0};
  HDC dc = ::GetDC(control);
  if (font == nullptr) font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = ::SelectObject(dc, font);
  ::DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

bool Proportional(HWND control) {
  HDC dc = ::GetDC(control);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE narrow{}, wide{};
  ::GetTextExtentPoint32W(dc, L"iiiiiiii", 8, &narrow);
  ::GetTextExtentPoint32W(dc, L"WWWWWWWW", 8, &wide);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return narrow.cx * 2 < wide.cx;
}

int PointsToPixels(HWND window, int points) {
  HDC dc = ::GetDC(window);
  const int pixels = ::MulDiv(points, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
  ::ReleaseDC(window, dc);
  return pixels;
}

unique_hmodule OpenResourceLibrary(const std::wstring& file) {
  return unique_hmodule(::LoadLibraryExW((BinDir() + file).c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

std::wstring LoadText(HMODULE module, UINT id) {
  wchar_t text[1024] = L"";
  const int n = ::LoadStringW(module, id, text, 1024);
  return std::wstring(text, n > 0 ? n : 0);
}

std::vector<std::wstring> LayoutFaults(HWND dialog) {
  std::vector<std::wstring> faults;
  std::vector<HWND> shown;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::IsWindowVisible(child)) shown.push_back(child);
  }
  RECT client{};
  ::GetClientRect(dialog, &client);
  for (size_t i = 0; i < shown.size(); ++i) {
    const RECT rect = ClientRectIn(dialog, shown[i]);
    if (rect.left < 0 || rect.top < 0 || rect.right > client.right || rect.bottom > client.bottom) {
      faults.push_back(Describe(shown[i]) + L": outside the dialog");
    }
    for (size_t j = i + 1; j < shown.size(); ++j) {
      RECT other = ClientRectIn(dialog, shown[j]);
      RECT common{};
      if (::IntersectRect(&common, &rect, &other)) faults.push_back(Describe(shown[i]) + L" overlaps " + Describe(shown[j]));
    }
    const std::wstring name = ClassOf(shown[i]);
    if (name == L"Static") StaticFaults(shown[i], faults);
    if (name == L"Button") ButtonFaults(shown[i], faults);
    if (name == WC_LISTVIEWW) ListViewFaults(shown[i], faults);
  }
  return faults;
}

bool SaveScreenshot(HWND window, const std::wstring& name) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
  bool saved = false;
  {
    const RECT rect = WindowRect(window);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory, old);
    const std::wstring folder = BinDir() + L"..\\screenshots\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    CLSID png{};
    if (width > 0 && height > 0 && PngEncoder(&png)) {
      Gdiplus::Bitmap image(bitmap, nullptr);
      saved = image.Save((folder + name + L".png").c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
  }
  Gdiplus::GdiplusShutdown(token);
  return saved;
}

std::vector<HWND> ThreadWindows(const std::wstring& classPrefix) {
  FindContext find{classPrefix, {}};
  ::EnumThreadWindows(::GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

std::vector<HWND> ProcessWindows(DWORD process, const std::wstring& classPrefix) {
  ProcessSearch search{process, classPrefix, {}};
  if (process != 0) ::EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForDialogOf(DWORD process, DWORD timeoutMs) {
  HWND dialog = nullptr;
  WaitUntil(
      [&] {
        const auto dialogs = ProcessWindows(process, kDialogClass);
        dialog = dialogs.empty() ? nullptr : dialogs.front();
        return dialog != nullptr;
      },
      timeoutMs);
  // Keys reach it once it is the active window; it has painted by then.
  if (dialog != nullptr) WaitUntil([&] { return ::GetForegroundWindow() == dialog; }, 3000);
  ::Sleep(300);
  return dialog;
}

bool WaitForNoDialogOf(DWORD process, DWORD timeoutMs) {
  return WaitUntil([&] { return ProcessWindows(process, kDialogClass).empty(); }, timeoutMs);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = L"";
  ::GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[2048] = L"";
  ::GetWindowTextW(window, text, 2048);
  return text;
}

OwnerWindow::OwnerWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = ::DefWindowProcW;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kOwnerClass;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when it is registered already
  window_ = ::CreateWindowExW(0, kOwnerClass, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
}

OwnerWindow::~OwnerWindow() {
  if (window_) ::DestroyWindow(window_);
}

ModalDriver::ModalDriver(HWND owner, std::function<void(HWND dialog)> action, DWORD timeoutMs)
    : thread_([this, owner, action = std::move(action), timeoutMs,
               desktop = ::GetThreadDesktop(::GetCurrentThreadId())] {
        // Wine gives a new thread the default desktop: this one must see and
        // drive the dialogs on the desktop of the thread that shows them.
        ::SetThreadDesktop(desktop);
        const ULONGLONG end = ::GetTickCount64() + timeoutMs;
        OwnedDialog find{owner};
        while (!find.dialog && ::GetTickCount64() < end) {
          ::Sleep(20);
          ::EnumWindows(FindOwnedDialog, reinterpret_cast<LPARAM>(&find));
        }
        if (!find.dialog) return;
        // Until the dialog's thread has finished showing it and waits for
        // messages, input may still land on what was under the cursor.
        ::SendMessageTimeoutW(find.dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        ::Sleep(200);  // let it paint
        ran_ = true;
        action(find.dialog);
        const ULONGLONG gone = ::GetTickCount64() + 5000;
        while (::IsWindow(find.dialog) && ::GetTickCount64() < gone) ::Sleep(20);
        if (::IsWindow(find.dialog)) ::EndDialog(find.dialog, IDABORT);
      }) {}

ModalDriver::~ModalDriver() {
  if (thread_.joinable()) thread_.join();
}

SkinEnvironment::SkinEnvironment(const std::wstring& folder)
    : imagesFolder_(GetProductRegistryKey(), corekit::kImagesFolder, folder + L"images") {
  wchar_t current[MAX_PATH] = L"";
  ::GetCurrentDirectoryW(MAX_PATH, current);
  savedDirectory_ = current;
  ::SetCurrentDirectoryW(folder.c_str());
}

SkinEnvironment::~SkinEnvironment() { ::SetCurrentDirectoryW(savedDirectory_.c_str()); }

}  // namespace engb::test::ui
