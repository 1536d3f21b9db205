/*
 * Keeps one notification-area icon and turns its mouse messages into a menu or a command. Create
 * fills record_, which later add and delete calls reuse, so the icon keeps its window and id.
 * removed_, hidden_ and addPending_ record how the shell calls went and decide what a
 * TaskbarCreated message does. The hidden window handles that broadcast in either case, but icon
 * messages reach it only when no owner was given; an owner has to pass them to
 * HandleTrayNotification itself.
 */
#include "tray/system_tray.h"

#include "common/outside/uitext.h"
#include "tray/main_window_ids.h"

#include <cwchar>
#include <iterator>

// In 32 bits: 24 bytes up to the tip, 256 for it, 8 of state, 512 of info text, 4, 128 of title, 4
// and a 16-byte GUID make 952. Wider handles and padding add 16 in 64 bits.
static_assert(sizeof(void*) != 4 || CSystemTray::kIconRecordSize == 952, "icon record of a 32-bit program");
static_assert(sizeof(void*) != 8 || CSystemTray::kIconRecordSize == 968, "icon record of a 64-bit program");

namespace {

constexpr UINT kCreationFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;

UINT TaskbarCreatedMessage() {
  static const UINT message = ::RegisterWindowMessageW(engb::tray::kTaskbarCreatedMessage);
  return message;
}

bool NewerShell() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 4;
}

}  // namespace

CSystemTray::CSystemTray() : newerShell_(NewerShell()) { record_.cbSize = kIconRecordSize; }

CSystemTray::~CSystemTray() { Destroy(); }

bool CSystemTray::Create(HINSTANCE instance, HWND owner, const wchar_t* tooltip, HICON icon) {
  traySupported_ = LOBYTE(LOWORD(::GetVersion())) >= 4;
  if (!traySupported_) return false;

  instance_ = instance;
  WNDCLASSW windowClass{};
  windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = HiddenWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kHiddenWindowClass;
  ::RegisterClassW(&windowClass);  // already registered when the icon is made again
  // A top-level popup rather than a message-only window, because the TaskbarCreated broadcast does
  // not reach message-only windows.
  hiddenWindow_.reset(::CreateWindowExW(0, kHiddenWindowClass, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this));

  record_.hWnd = owner != nullptr ? owner : hiddenWindow_.get();
  record_.uID = kIconId;
  record_.uFlags = kCreationFlags;
  record_.uCallbackMessage = kCallbackMessage;
  record_.hIcon = icon;
  // wcsncpy writes no terminator when the text fills its limit. The tip holds 128 characters, so
  // at most 127 are copied and the last is set to zero.
  std::wcsncpy(record_.szTip, tooltip != nullptr ? tooltip : L"", std::size(record_.szTip) - 1);
  record_.szTip[std::size(record_.szTip) - 1] = L'\0';
  target_ = record_.hWnd;
  createFlags_ = kCreationFlags;
  hidden_ = false;
  return Add(kCreationFlags);
}

bool CSystemTray::Add(UINT flags) {
  record_.uFlags = flags;
  const bool added = ::Shell_NotifyIconW(NIM_ADD, &record_) != FALSE;
  // A failed add is marked pending for OnTaskbarCreated to retry; on an older shell hidden_ is set
  // as well, and the retry is skipped.
  removed_ = !added;
  addPending_ = !added;
  if (!added && !newerShell_) hidden_ = true;
  return added;
}

bool CSystemTray::Remove() {
  addPending_ = false;
  if (!traySupported_ || removed_) return true;
  record_.uFlags = 0;
  if (!::Shell_NotifyIconW(NIM_DELETE, &record_)) return false;
  hidden_ = true;
  removed_ = true;
  return true;
}

bool CSystemTray::AddAgain() {
  if (!removed_) Remove();
  if (!traySupported_) return false;
  record_.uFlags = createFlags_;
  if (::Shell_NotifyIconW(NIM_ADD, &record_)) {
    hidden_ = false;
    removed_ = false;
    return true;
  }
  addPending_ = true;
  return false;
}

void CSystemTray::Destroy() {
  // The icon goes first: the shell finds it by window and id, and that window may be the hidden
  // one destroyed next.
  Remove();
  hiddenWindow_.reset();
}

LRESULT CSystemTray::OnTaskbarCreated() {
  if (addPending_) {
    if (!hidden_) {
      record_.uFlags = createFlags_;
      const bool added = ::Shell_NotifyIconW(NIM_ADD, &record_) != FALSE;
      hidden_ = !added;
      removed_ = !added;
      addPending_ = !added;
    }
  } else {
    // A restarted shell no longer knows the icon, so this delete may fail; the result is ignored
    // and AddAgain still tries to add it.
    Remove();
    AddAgain();
  }
  return 0;
}

LRESULT CALLBACK CSystemTray::HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* tray = reinterpret_cast<CSystemTray*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // While CreateWindowExW is still running, hiddenWindow_ does not hold the new window yet, so its
  // creation messages go to DefWindowProcW.
  if (tray != nullptr && window == tray->hiddenWindow_.get()) {
    if (message == TaskbarCreatedMessage()) return tray->OnTaskbarCreated();
    if (message == kCallbackMessage && tray->record_.hWnd == window) return tray->HandleTrayNotification(wParam, lParam);
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND CSystemTray::Target() const { return target_ != nullptr ? target_ : record_.hWnd; }

HMENU CSystemTray::PrepareMenu(HMENU menu) { return ::GetSubMenu(menu, 0); }

UINT CSystemTray::GetDefaultCommand(HMENU popup) { return ::GetMenuItemID(popup, static_cast<int>(defaultItem_)); }

LRESULT CSystemTray::HandleTrayNotification(WPARAM wParam, LPARAM lParam) {
  if (wParam != kIconId) return 0;
  const HWND target = Target();
  if (target == nullptr) return 0;

  switch (LOWORD(lParam)) {
    case WM_RBUTTONUP: {
      engb::unique_hmenu menu(::LoadMenuW(instance_, MAKEINTRESOURCEW(IDR_TRAY_MENU)));
      if (!menu) return 0;
      // popup is a submenu owned by menu, so menu must outlive TrackPopupMenu.
      const HMENU popup = PrepareMenu(menu.get());
      if (popup == nullptr) return 0;
      ::SetMenuDefaultItem(popup, defaultItem_, defaultByPosition_ ? TRUE : FALSE);
      // The window must be in the foreground, or the menu stays open when the user clicks
      // elsewhere. The WM_NULL posted afterwards forces a task switch, so that the next menu does
      // not vanish at once.
      POINT cursor{};
      ::GetCursorPos(&cursor);
      ::SetForegroundWindow(record_.hWnd);
      ::TrackPopupMenu(popup, 0, cursor.x, cursor.y, 0, target, nullptr);
      ::PostMessageW(record_.hWnd, WM_NULL, 0, 0);
      return 1;
    }
    case WM_LBUTTONDBLCLK: {
      ::SetForegroundWindow(record_.hWnd);
      UINT command = 0;
      {
        engb::unique_hmenu menu(::LoadMenuW(instance_, MAKEINTRESOURCEW(IDR_TRAY_MENU)));
        if (!menu) return 0;
        const HMENU popup = PrepareMenu(menu.get());
        if (popup == nullptr) return 0;
        // The id is read while the menu still exists; with defaultItem_ at 0 the base version
        // returns the popup's first entry.
        command = GetDefaultCommand(popup);
      }
      ::PostMessageW(target, WM_COMMAND, command, 0);
      return 1;
    }
    default:
      return 1;
  }
}
