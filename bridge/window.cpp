/*
 * Creates a window that serves only as a target for messages and timers. CreateHiddenWindow
 * registers the class, creates the window under the same name and stores the object's pointer in
 * the window's user data. The timer and posting helpers depend on m_hWnd and report failure while
 * it is null.
 */
#include "bridge/window.h"

#include "bridge/window_timers.h"

bool RegisterHiddenWindowClass(const wchar_t* className, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = className;
  // A class left registered by an earlier run on this thread is fine.
  return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The window stays hidden because the style lacks WS_VISIBLE. Having no parent, it is a top-level
// window, which other processes can find by class name.
HWND CreateHiddenWindowOfClass(const wchar_t* className) {
  return ::CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

bool CWindow::CreateHiddenWindow(const wchar_t* className) {
  if (!RegisterHiddenWindowClass(className, OwnerWindowProc<CWindow>)) return false;
  // Messages sent during creation arrive before the user data is set, so they cannot be matched to
  // this object yet.
  m_hWnd = CreateHiddenWindowOfClass(className);
  if (m_hWnd == nullptr) return false;
  ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

CWindow::~CWindow() {
  if (m_hWnd != nullptr) {
    ::PostMessageW(m_hWnd, WM_DESTROY, 0, 0);
    m_hWnd = nullptr;
  }
}

UINT_PTR CWindow::SetTimerSeconds(UINT_PTR id, UINT seconds) {
  if (m_hWnd == nullptr) return 0;
  // The product must fit a UINT, so seconds may be at most 4,294,967; the longest retry delay,
  // 86,400 s, gives 86,400,000 ms.
  return engb::bridge::ArmTimer(m_hWnd, id, seconds * 1000);
}

BOOL CWindow::PostToSelf(UINT message) {
  if (m_hWnd == nullptr) return FALSE;
  return ::PostMessageW(m_hWnd, message, 0, 0);
}
