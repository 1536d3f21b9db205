// CWindow: the part of an object that owns a hidden top-level window and
// handles its messages in OnMessage. The window procedure ends the thread's
// message loop on WM_DESTROY and WM_CLOSE; everything else goes to the
// object stored in the window's user data.
#pragma once

#include <windows.h>

class CWindow {
 public:
  static constexpr LRESULT kNotHandled = -1;

  CWindow() = default;
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // Handles one message; kNotHandled leaves it to DefWindowProcW.
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // SetTimer on the window for whole seconds; 0 without a window.
  UINT_PTR SetTimerSeconds(UINT_PTR id, UINT seconds);
  // Posts message (no parameters) to the window; 0 without a window.
  BOOL PostToSelf(UINT message);

  // Registers the class (also the window's title) and creates the window for
  // this object on the calling thread. False when either step fails.
  bool CreateHiddenWindow(const wchar_t* className);

  HWND m_hWnd = nullptr;

 protected:
  // Posts WM_DESTROY to a window that still exists, and forgets it.
  virtual ~CWindow();
};

// The window procedure of the service's hidden windows, for an owner class
// that handles messages in OnMessage (stored in the window's user data):
// WM_DESTROY and WM_CLOSE end the thread's message loop; kNotHandled leaves a
// message to DefWindowProcW.
template <typename Owner>
LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY || message == WM_CLOSE) {
    ::PostQuitMessage(0);
    return 0;
  }
  auto* owner = reinterpret_cast<Owner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (owner != nullptr) {
    const LRESULT result = owner->OnMessage(message, wParam, lParam);
    if (result != -1) return result;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// Class settings shared by the hidden windows of the service.
bool RegisterHiddenWindowClass(const wchar_t* className, WNDPROC procedure);
HWND CreateHiddenWindowOfClass(const wchar_t* className);
