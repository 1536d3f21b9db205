/*
 * Runs a hidden window and its message loop on a dedicated thread. Start passes the object to
 * ThreadProc, which stores it in the window's user data before it publishes the window in m_hWnd,
 * so a message posted through m_hWnd can reach OnMessage. Stop takes the window back and posts
 * WM_DESTROY, which OwnerWindowProc turns into the quit message that ends the loop.
 */
#include "bridge/window_thread.h"

#include "bridge/window.h"

#include <objbase.h>

namespace {
constexpr DWORD kStopWaitMs = 12000;
}

CWindowThread::CWindowThread(std::wstring className) : m_className(std::move(className)) {}

CWindowThread::~CWindowThread() { Stop(); }

bool CWindowThread::Start(HANDLE readyEvent) {
  m_hReady.reset();
  HANDLE copy = nullptr;
  // With a null readyEvent no copy is made, m_hReady stays empty and ThreadProc signals nothing.
  if (readyEvent != nullptr && !::DuplicateHandle(::GetCurrentProcess(), readyEvent, ::GetCurrentProcess(), &copy, 0,
                                                  FALSE, DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  m_hReady.reset(copy);
  m_hThread.reset(::CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
  return static_cast<bool>(m_hThread);
}

bool CWindowThread::Stop() {
  // The exchange hands the window to one caller only, so a second Stop posts nothing to it.
  if (HWND window = m_hWnd.exchange(nullptr)) ::PostMessageW(window, WM_DESTROY, 0, 0);
  if (!m_hThread) return false;
  bool ended = ::WaitForSingleObject(m_hThread.get(), kStopWaitMs) == WAIT_OBJECT_0;
  if (!ended) ended = ::TerminateThread(m_hThread.get(), 0) != FALSE;
  m_hThread.reset();
  m_hReady.reset();
  return ended;
}

DWORD WINAPI CWindowThread::ThreadProc(void* param) {
  auto* self = static_cast<CWindowThread*>(param);
  ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!RegisterHiddenWindowClass(self->m_className.c_str(), OwnerWindowProc<CWindowThread>)) {
    ::CoUninitialize();
    return 1;
  }
  HWND window = CreateHiddenWindowOfClass(self->m_className.c_str());
  if (window == nullptr) {
    ::CoUninitialize();
    return 1;
  }
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  self->m_hThreadWnd = window;
  self->m_hWnd = window;
  if (self->m_hReady) ::SetEvent(self->m_hReady.get());

  MSG message;
  BOOL got;
  // GetMessageW returns 0 for the quit message and -1 on an error; -1 would count as true, so it
  // is tested separately.
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // The object may be half destroyed by now: no more messages reach it.
  ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  ::DestroyWindow(window);
  ::CoUninitialize();
  return 0;
}
