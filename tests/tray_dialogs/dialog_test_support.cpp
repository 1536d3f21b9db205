/*
 * Backs the dialog tests with plain Win32 calls. Work reaches the owner window's thread as a sent
 * message that carries a pointer, owned dialogs are found by enumerating the top-level windows,
 * and typed keys go through the system's input, so they land wherever the focus is. A modal dialog
 * blocks the thread that shows it, which is why ui::ModalDriver acts on it from another one.
 * Strings come from the process-wide resource module, so a ResourceLanguage has to be alive while
 * they are read.
 */
#include "tests/tray_dialogs/dialog_test_support.h"

#include "common/resource_module.h"

namespace engb::test::dialogs {
namespace {

constexpr wchar_t kStandInClass[] = L"TrayDialogsTestMainWindow";
constexpr UINT kMsgRun = WM_APP + 7;

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // lParam is the address of the caller's function object. It stays valid because SendMessageW
  // does not return to the caller before this handler has finished.
  if (message == kMsgRun) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

struct OwnedSearch {
  HWND owner;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOwned(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<OwnedSearch*>(context);
  // #32770 is the window class of standard Windows dialogs, so other windows of the same owner are
  // passed over.
  if (::GetWindow(window, GW_OWNER) == search->owner && ::IsWindowVisible(window) &&
      ui::ClassOf(window) == L"#32770") {
    search->found.push_back(window);
  }
  return TRUE;
}

void SendKeyInput(WORD key, WORD scan, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  ::SendInput(1, &input, sizeof(input));
}

}  // namespace

ResourceLanguage::ResourceLanguage(const Language& language) {
  // Loaded as data, the library gives its resources without any of its code being run.
  SetResourceModule(::LoadLibraryExW((BinDir() + language.library).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

ResourceLanguage::~ResourceLanguage() { FreeResourceModule(); }

HMODULE ResourceLanguage::module() const { return GetResourceModule(); }

std::wstring ResourceLanguage::Text(UINT id) const {
  wchar_t text[2048] = L"";
  const int length = ::LoadStringW(module(), id, text, 2048);
  // LoadStringW returns 0 for an id it can't find, which gives an empty string here.
  return std::wstring(text, length > 0 ? length : 0);
}

MainWindowStandIn::MainWindowStandIn() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = StandInProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kStandInClass;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when it is registered already
  // Without WS_VISIBLE the window stays hidden, yet it can still own dialogs.
  window_ = ::CreateWindowExW(0, kStandInClass, L"main", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
}

MainWindowStandIn::~MainWindowStandIn() {
  if (window_) ::DestroyWindow(window_);
}

void MainWindowStandIn::RunOnItsThread(const std::function<void()>& work) const {
  ::SendMessageW(window_, kMsgRun, 0, reinterpret_cast<LPARAM>(&work));
}

bool DriveDialog(HWND owner, const std::function<void(HWND dialog)>& action, const std::function<void()>& show) {
  bool ran = false;
  {
    // The driver must exist before show, which doesn't return until the dialog has closed.
    ui::ModalDriver driver(owner, action);
    show();
    ran = driver.ran();
  }  // the driver's thread has ended here
  return ran;
}

void TypeText(const std::wstring& text) {
  for (const wchar_t c : text) {
    // With KEYEVENTF_UNICODE the character travels in the scan code field and the virtual key must
    // be 0.
    SendKeyInput(0, c, KEYEVENTF_UNICODE);
    SendKeyInput(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
  }
}

void PressKey(WORD key) {
  SendKeyInput(key, 0, 0);
  SendKeyInput(key, 0, KEYEVENTF_KEYUP);
}

std::vector<HWND> OwnedDialogs(HWND owner) {
  OwnedSearch search{owner, {}};
  ::EnumWindows(CollectOwned, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring ControlText(HWND dialog, int id) { return ui::TextOf(::GetDlgItem(dialog, id)); }

bool TextFits(HWND control, bool wrap) {
  const SIZE needed = ui::NeededSize(control, wrap);
  const SIZE size = ui::WindowSize(control);
  return needed.cx <= size.cx && needed.cy <= size.cy;
}

int DrawnPixels(HWND control) {
  const SIZE size = ui::WindowSize(control);
  const COLORREF corner = ui::PixelAt(control, 0, 0);
  // For example, a 20 by 10 control with 150 pixels counted as the corner's colour gives 200 - 150
  // = 50.
  return size.cx * size.cy - ui::CountPixels(control, {0, 0, size.cx, size.cy}, corner, 8);
}

}  // namespace engb::test::dialogs
