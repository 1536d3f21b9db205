/*
 * Prepares the process, reads the command line and carries out one of three modes: two do a single
 * errand and return, the third stays resident. The resident mode takes the instance mutex, then
 * creates the window, the icon on it and the pipe layer, and pumps messages until WM_QUIT. The
 * language resource module is set before any mode runs and freed after it returns, because menus
 * and dialogs load from it.
 */
#include "tray/tray_app.h"

#include "common/brand_info.h"
#include "common/localized_resources.h"
#include "common/logging.h"
#include "common/resource_module.h"
#include "common/win/module_path.h"
#include "common/win/unique_handle.h"
#include "res/tray/tray_resources.h"
#include "tray/core/command_line.h"
#include "tray/main_window.h"
#include "tray/main_window_ids.h"
#include "tray/open_url.h"
#include "tray/tray_icon.h"
#include "tray/tray_ipc.h"
#include "tray/tray_texts.h"

#include <windows.h>

namespace engb::tray {
namespace {

constexpr int kMessageChars = 512;
constexpr WORD kMessageBoxLanguage = 0xFFFF;

int NoResources() {
  wchar_t text[kMessageChars] = L"";
  ::LoadStringW(::GetModuleHandleW(nullptr), IDS_DESKWATCH_NO_LANGUAGE_RESOURCES, text, kMessageChars);
  LogMessage("%S", text);
  ::MessageBoxExW(nullptr, text, GetBrandName(), MB_OK, kMessageBoxLanguage);
  return 0;
}

int DesktopIcon(const StartRequest& request) {
  // The management page is the fallback, opened only when LaunchAvUi returns false. Both flags may
  // be set, and then both parts run.
  if (request.open && !LaunchAvUi()) OpenServiceConfigUrl(kConfigManagementUrl);
  if (request.help) OpenServiceConfigUrl(kConfigOnlineHelp);
  return 0;
}

int HideAntivirusTrayIcon() {
  const HWND window = ::FindWindowW(kAvTrayClass, kAvTrayTitle);
  if (::IsWindow(window)) ::PostMessageW(window, kAvTrayHideIconMessage, 1, 0);
  return 0;
}

// Another instance runs in this session when its mutex exists. Creating the
// mutex also reports one that a simultaneous start made a moment earlier.
bool TakeInstanceMutex(unique_handle* mutex) {
  unique_handle existing(::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kInstanceMutexName));
  if (existing) return false;
  mutex->reset(::CreateMutexW(nullptr, FALSE, kInstanceMutexName));
  // Only a handle together with ERROR_ALREADY_EXISTS counts as another instance; a creation that
  // fails outright lets the start go on. The error code must be read before another API call
  // replaces it.
  return !(*mutex && ::GetLastError() == ERROR_ALREADY_EXISTS);
}

// Calls make once and, if that returns false, once more after a pause; the second result is final.
// The pause blocks the thread, so no messages are pumped meanwhile.
template <typename Make>
bool TwoAttempts(Make make) {
  if (make()) return true;
  ::Sleep(kCreateRetryDelayMs);
  return make();
}

int RunTray(ITrayActions& actions) {
  // Held until this function returns, so a second start is still refused while the pipes shut
  // down.
  unique_handle mutex;
  if (!TakeInstanceMutex(&mutex)) return 0;

  SetMainWindowActions(&actions);
  SetServiceActions(&actions);
  HWND window = nullptr;
  if (!TwoAttempts([&window] { return (window = CreateMainWindow()) != nullptr; })) return 0;
  if (!TwoAttempts([window] { return TrayIcon().CreateTrayIcon(window); })) {
    ::DestroyWindow(window);
    return 0;
  }
  // The result is not checked: without the pipe libraries the tray keeps its icon and its sends
  // are skipped.
  InitTrayIpc(window);
  ::SetTimer(window, kTimerStartupChecks, kStartupChecksDelayMs, nullptr);

  MSG message;
  int exitCode = 0;
  while (true) {
    // GetMessageW has three outcomes: 0 for WM_QUIT, -1 for an error and anything else for a
    // message. An error ends the loop with exit code 0.
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      exitCode = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ShutdownTrayIpc();
  return exitCode;
}

}  // namespace

int RunDeskwatch(const wchar_t* commandLine, ITrayActions& actions) {
  // Libraries the tray loads by name come from the system folder or its own.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  // The skins are found relative to the current directory ("images\..."),
  // which for a program started at logon is the system folder.
  const std::wstring folder = FolderOf(GetModulePath());
  if (!folder.empty()) ::SetCurrentDirectoryW(folder.c_str());

  wchar_t path[MAX_PATH] = L"";
  const HMODULE resources = LoadLocalizedResources(path);
  if (resources == nullptr) return NoResources();
  SetResourceModule(resources);

  int exitCode = 0;
  const StartRequest request = ParseCommandLine(commandLine != nullptr ? commandLine : L"");
  switch (request.mode) {
    case StartMode::DesktopIcon:
      exitCode = DesktopIcon(request);
      break;
    case StartMode::HideZeltoTrayIcon:
      exitCode = HideAntivirusTrayIcon();
      break;
    case StartMode::Tray:
      exitCode = RunTray(actions);
      break;
  }
  FreeResourceModule();
  return exitCode;
}

}  // namespace engb::tray
