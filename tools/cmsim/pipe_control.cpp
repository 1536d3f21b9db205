/*
 * Carries a command from one cmsim process to another through a window message and runs it there.
 * ForwardToServe packs the arguments and blocks until ControlProc returns; ControlProc unpacks
 * them, and RunCommand parses them with ParseOptions and calls the pipe servers. StartPipeControl
 * returns only once its thread has created the window or failed to, and StopPipeControl ends that
 * thread and waits for it. The packing and SplitArguments have to agree on the terminating zeros.
 */
#include "tools/cmsim/pipe_control.h"

#include "common/win/unique_handle.h"
#include "tools/cmsim/options.h"
#include "tools/cmsim/pipe_servers.h"

#include <windows.h>

#include <cstdio>
#include <thread>

namespace cmsim {
namespace {

constexpr wchar_t kClassName[] = L"CmsimPipeControl";
constexpr ULONG_PTR kCommandData = 1;
constexpr UINT kCommandTimeoutMs = 120000;

std::thread g_thread;
// Written by the control thread before it sets the ready event and read by the starter after
// waiting for it, which orders the two without a lock.
HWND g_window = nullptr;

std::vector<std::wstring> SplitArguments(const wchar_t* text, size_t chars) {
  std::vector<std::wstring> arguments;
  std::wstring current;
  for (size_t i = 0; i < chars; ++i) {
    if (text[i] == L'\0') {
      // An argument counts only when its terminator arrives: "send\0" "46\0" gives two arguments,
      // and characters after the last zero are dropped. Two zeros in a row give an empty argument.
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(text[i]);
    }
  }
  return arguments;
}

bool RunCommand(const std::vector<std::wstring>& arguments) {
  Options options;
  if (!ParseOptions(arguments, &options)) return false;
  if (options.command == L"send") return SendToTray(options);
  if (options.command == L"network" && !options.positional.empty()) {
    const auto answer = ParseNetworkAnswer(options.positional[0]);
    if (answer) SetNetworkAnswer(*answer);
    return answer.has_value();
  }
  return false;
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // A zero answer reads as failure on the sending side, the same as a command that did not
    // succeed.
    if (copy == nullptr || copy->dwData != kCommandData || copy->lpData == nullptr) return 0;
    return RunCommand(SplitArguments(static_cast<const wchar_t*>(copy->lpData), copy->cbData / sizeof(wchar_t)))
               ? 1
               : 0;
  }
  if (message == WM_CLOSE) {
    ::DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool StartPipeControl() {
  engb::unique_handle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ready) return false;
  // The window shares the desktop of the caller's thread (the service
  // desktop with --service-desktop), where "cmsim send" looks for it.
  HDESK desktop = ::GetThreadDesktop(::GetCurrentThreadId());
  g_thread = std::thread([event = ready.get(), desktop] {
    // This has to come before the window is created: a thread that already owns windows cannot
    // change its desktop.
    if (desktop != nullptr) ::SetThreadDesktop(desktop);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ControlProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);
    g_window = ::CreateWindowExW(0, kClassName, kPipeControlWindow, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
    ::SetEvent(event);
    // The event is already set at this point, so a failed creation still wakes StartPipeControl,
    // which then joins the thread and returns false.
    if (g_window == nullptr) return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  });
  ::WaitForSingleObject(ready.get(), INFINITE);
  if (g_window == nullptr) {
    g_thread.join();
    return false;
  }
  return true;
}

void StopPipeControl() {
  // Posted rather than destroyed here, since only the thread that created a window can destroy it.
  // WM_CLOSE leads to WM_DESTROY, whose quit message ends the loop and lets the join return.
  if (g_window != nullptr) ::PostMessageW(g_window, WM_CLOSE, 0, 0);
  if (g_thread.joinable()) g_thread.join();
  g_window = nullptr;
}

int ForwardToServe(const std::vector<std::wstring>& arguments) {
  HWND window = ::FindWindowW(nullptr, kPipeControlWindow);
  if (window == nullptr) {
    std::fwprintf(stderr, L"no cmsim serve --pipes is running\n");
    return 1;
  }
  std::wstring packed;
  for (const auto& argument : arguments) {
    packed += argument;
    packed.push_back(L'\0');
  }
  COPYDATASTRUCT copy{};
  copy.dwData = kCommandData;
  // The size counts bytes and includes the terminators: "send" and "46" pack into 5 + 3 = 8
  // characters, 16 bytes.
  copy.cbData = static_cast<DWORD>(packed.size() * sizeof(wchar_t));
  copy.lpData = packed.data();
  DWORD_PTR result = 0;
  // A zero return means that no answer came, for instance after the timeout; result is meaningful
  // only when the call succeeds.
  if (!::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL,
                             kCommandTimeoutMs, &result)) {
    std::fwprintf(stderr, L"cmsim serve did not answer\n");
    return 1;
  }
  return result == 1 ? 0 : 1;
}

}  // namespace cmsim
