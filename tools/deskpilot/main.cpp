// deskpilot: drives the running tray on a Wine virtual desktop for the demo,
// as a user would see and answer it, and saves what it shows as PNG files.
// Every verb runs on the desktop "engb-demo" (1024 x 768, with Wine's
// taskbar), started there again when called from outside:
//
//   deskpilot start EXE            starts EXE (its folder as working folder)
//   deskpilot tray                 waits for the tray's window and its icon
//   deskpilot menu PNG             right-clicks the icon, saves the menu with
//                                  the notification area, closes it (Escape)
//   deskpilot popup PNG            waits for the tray's popup at its full
//                                  height, saves it with the screen's corner,
//                                  prints its title and clicks it
//   deskpilot dialog PNG [ID]      waits for the tray's dialog, prints its
//                                  title and texts, saves it and, with ID,
//                                  answers it with that button and waits
//                                  until it is gone
//
// Exit code 0 when done, 1 when a window did not show in time, 2 for a bad
// command line.
#include "common/win/text_convert.h"
#include "common/win/unique_handle.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_desktop.h"
#include "tests/support/win_test_support.h"
#include "tests/tray/tray_install.h"
#include "tests/tray_ui/ui_test_support.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace engb::test;

constexpr wchar_t kTrayClass[] = L"_TLVN_TRAY_";
constexpr wchar_t kPopupClassPrefix[] = L"Tolvane_Tray_Notification_";
constexpr DWORD kWaitMs = 30000;

void Print(const std::wstring& text) { std::printf("%s\n", engb::Utf8FromWide(text).c_str()); }

DWORD TrayProcess() {
  const HWND tray = ::FindWindowW(kTrayClass, kTrayClass);
  DWORD process = 0;
  if (tray != nullptr) ::GetWindowThreadProcessId(tray, &process);
  return process;
}

// The tray's first visible top-level window whose class starts with prefix.
HWND TrayWindow(const std::wstring& classPrefix) {
  const std::vector<HWND> found = ui::ProcessWindows(TrayProcess(), classPrefix);
  return found.empty() ? nullptr : found.front();
}

RECT Rect(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

// The screen's bottom-right corner from point on, where the popups and the
// notification area are.
RECT CornerFrom(LONG left, LONG top) {
  return RECT{left, top, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

bool Save(const std::wstring& file, RECT area) {
  if (SaveScreenshotAs(file, &area)) return true;
  std::fprintf(stderr, "deskpilot: could not write %s\n", engb::Utf8FromWide(file).c_str());
  return false;
}

void PressKey(WORD key) {
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = key;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(2, keys, sizeof(INPUT));
}

// The mouse out of the way of what a screenshot shows.
void ParkMouse() { ::SetCursorPos(8, 8); }

int Start(const std::wstring& exe) {
  std::wstring folder = exe.substr(0, exe.find_last_of(L'\\') + 1);
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    std::fprintf(stderr, "deskpilot: cannot start %s (%lu)\n", engb::Utf8FromWide(exe).c_str(), ::GetLastError());
    return 1;
  }
  engb::unique_handle thread(process.hThread), handle(process.hProcess);
  std::printf("started process %lu\n", process.dwProcessId);
  return 0;
}

int Tray() {
  if (!WaitUntil([] { return TrayProcess() != 0; }, kWaitMs)) return 1;
  return WaitUntil([] { return ShellIconCount() >= 1; }, kWaitMs) ? 0 : 1;
}

int Menu(const std::wstring& file) {
  POINT client{}, screen{};
  const HWND taskbar = ShellIconSpot(&client, &screen);
  if (taskbar == nullptr) return 1;
  // The menu opens where the mouse is: a little above the icon, where the
  // icon's tooltip does not show over the menu.
  RECT bar{};
  ::GetWindowRect(taskbar, &bar);
  ::SetCursorPos(screen.x, bar.top - 16);
  ::PostMessageW(taskbar, WM_RBUTTONDOWN, 0, MAKELPARAM(client.x, client.y));
  ::PostMessageW(taskbar, WM_RBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  const HWND menu = WaitForWindow(L"#32768", nullptr, kWaitMs);
  if (menu == nullptr) return 1;
  ::Sleep(1500);  // the menu and the taskbar beneath it paint
  const RECT rect = Rect(menu);
  const bool saved = Save(file, CornerFrom(rect.left - 24, rect.top - 24));
  PressKey(VK_ESCAPE);
  WaitUntil([&] { return !::IsWindowVisible(menu); }, 5000);
  return saved ? 0 : 1;
}

int Popup(const std::wstring& file) {
  HWND popup = nullptr;
  // It slides up from the bottom; saved once it stopped growing.
  LONG height = -1;
  if (!WaitUntil(
          [&] {
            popup = TrayWindow(kPopupClassPrefix);
            if (popup == nullptr) return false;
            const RECT rect = Rect(popup);
            const bool still = rect.bottom - rect.top == height && height > 0;
            height = rect.bottom - rect.top;
            if (!still) ::Sleep(200);
            return still;
          },
          kWaitMs)) {
    return 1;
  }
  Print(ui::TextOf(popup));
  ParkMouse();
  const RECT rect = Rect(popup);
  const bool saved = Save(file, CornerFrom(rect.left - 24, rect.top - 24));
  ::PostMessageW(popup, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  WaitUntil([&] { return !::IsWindow(popup); }, 5000);
  return saved ? 0 : 1;
}

BOOL CALLBACK PrintText(HWND control, LPARAM) {
  if (::IsWindowVisible(control) && ui::ClassOf(control) == L"Static") {
    const std::wstring text = ui::TextOf(control);
    if (!text.empty()) Print(L"   | " + text);
  }
  return TRUE;
}

int Dialog(const std::wstring& file, int answer) {
  HWND dialog = nullptr;
  if (!WaitUntil([&] { return (dialog = TrayWindow(L"#32770")) != nullptr; }, kWaitMs)) return 1;
  WaitUntil([&] { return ::GetForegroundWindow() == dialog; }, 3000);
  ParkMouse();
  ::Sleep(500);  // it paints
  Print(L"   \"" + ui::TextOf(dialog) + L"\"");
  ::EnumChildWindows(dialog, PrintText, 0);
  const bool saved = Save(file, Rect(dialog));
  if (answer != 0) {
    // What its button does when clicked: a command with its id.
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answer, 0), 0);
    if (!WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, kWaitMs)) return 1;
  }
  return saved ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int outside = RunOnTestDesktop(L"engb-demo", 1024, 768, DesktopRun::OutlivesThisProcess);
  if (outside >= 0) return outside;
  const std::wstring verb = argc >= 2 ? argv[1] : L"";
  if (verb == L"start" && argc == 3) return Start(argv[2]);
  if (verb == L"tray" && argc == 2) return Tray();
  if (verb == L"menu" && argc == 3) return Menu(argv[2]);
  if (verb == L"popup" && argc == 3) return Popup(argv[2]);
  if (verb == L"dialog" && (argc == 3 || argc == 4)) return Dialog(argv[2], argc == 4 ? _wtoi(argv[3]) : 0);
  std::fprintf(stderr, "usage: deskpilot start EXE | tray | menu PNG | popup PNG | dialog PNG [ID]\n");
  return 2;
}
