// CWindowThread: a thread of its own with a hidden window and message loop.
//
// Start() runs the thread; the thread registers the class, creates the
// window, sets the ready event and pumps messages until WM_DESTROY or
// WM_CLOSE. Stop() ends it: it posts WM_DESTROY and waits up to 12 seconds,
// then terminates the thread. The destructor stops it; a derived class that
// handles messages stops it in its own destructor, before its members go.
#pragma once

#include "common/win/unique_handle.h"

#include <atomic>
#include <string>

class CWindowThread {
 public:
  explicit CWindowThread(std::wstring className);
  virtual ~CWindowThread();
  CWindowThread(const CWindowThread&) = delete;
  CWindowThread& operator=(const CWindowThread&) = delete;

  // Handles one message of the thread's window; -1 leaves it to DefWindowProcW.
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // Starts the thread; readyEvent is set once the window exists (the thread
  // keeps its own handle to it, so the caller may close it at any time).
  // False when the thread could not be created.
  bool Start(HANDLE readyEvent);
  // True when the thread ended in time or was terminated.
  bool Stop();

  HWND window() const { return m_hWnd; }
  HANDLE thread() const { return m_hThread.get(); }

 protected:
  // The window as other threads see it: set once it exists, cleared by Stop.
  std::atomic<HWND> m_hWnd{nullptr};
  // The window for the thread's own use (its timers); thread only.
  HWND m_hThreadWnd = nullptr;
  engb::unique_handle m_hThread;
  engb::unique_handle m_hReady;  // the thread's copy of the caller's ready event
  std::wstring m_className;

 private:
  static DWORD WINAPI ThreadProc(void* self);
};
