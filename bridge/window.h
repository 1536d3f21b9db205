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

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;

 protected:
  // Posts WM_DESTROY to a window that still exists, and forgets it.
  virtual ~CWindow();
};

// Class settings shared by the hidden windows of the service.
bool RegisterHiddenWindowClass(const wchar_t* className, WNDPROC procedure);
HWND CreateHiddenWindowOfClass(const wchar_t* className);
