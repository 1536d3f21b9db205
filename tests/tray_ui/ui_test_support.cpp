#include "tests/tray_ui/ui_test_support.h"

#include "common/install_locations.h"
#include "outside/corekit/settings.h"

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
    : thread_([this, owner, action = std::move(action), timeoutMs] {
        const ULONGLONG end = ::GetTickCount64() + timeoutMs;
        OwnedDialog find{owner};
        while (!find.dialog && ::GetTickCount64() < end) {
          ::Sleep(20);
          ::EnumWindows(FindOwnedDialog, reinterpret_cast<LPARAM>(&find));
        }
        if (!find.dialog) return;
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
