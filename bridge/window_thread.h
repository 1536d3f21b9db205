// CWindowThread: a thread of its own with a hidden window and message loop.
//
// Start() runs the thread; the thread registers the class, creates the
// window, sets the ready event and pumps messages until WM_DESTROY or
// WM_CLOSE. Stop() ends it: it posts WM_DESTROY and waits up to 12 seconds,
// then terminates the thread. The destructor stops it; a derived class that
// handles messages stops it in its own destructor, before its members go.
#pragma once

#include "common/win/unique_handle.h"

#include <string>

class CWindowThread {
 public:
  explicit CWindowThread(std::wstring className);
  virtual ~CWindowThread();
  CWindowThread(const CWindowThread&) = delete;
  CWindowThread& operator=(const CWindowThread&) = delete;

  // Handles one message of the thread's window; -1 leaves it to DefWindowProcW.
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // Starts the thread; readyEvent is set once the window exists. False when
  // the thread could not be created.
  bool Start(HANDLE readyEvent);
  // True when the thread ended in time or was terminated.
  bool Stop();

  HWND window() const { return m_hWnd; }
  HANDLE thread() const { return m_hThread.get(); }

 protected:
  HWND m_hWnd = nullptr;
  engb::unique_handle m_hThread;
  HANDLE m_hReady = nullptr;  // not owned; valid until the thread has set it
  std::wstring m_className;

 private:
  static DWORD WINAPI ThreadProc(void* self);
};
