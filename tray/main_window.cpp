/*
 * Turns window messages into the tray's work on the thread that owns the window. MainWindowProc
 * tests for the registered taskbar message first, then passes commands, timers, copy data and
 * queued pipe notices to their helpers. Dialogs and the proxy refresh go through the shared
 * pointer g_actions; while it is null those steps are skipped and the rest still works. The pipes
 * are shut down both when the window is destroyed and when Windows asks to end the session.
 */
#include "tray/main_window.h"

#include "common/logging.h"
#include "common/outside/corekit.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "res/tray/tray_resources.h"
#include "tray/core/tray_commands.h"
#include "tray/main_window_ids.h"
#include "tray/open_url.h"
#include "tray/startup_checks.h"
#include "tray/tray_icon.h"
#include "tray/tray_ipc.h"
#include "tray/tray_texts.h"

#include <cwchar>
#include <string>

namespace engb::tray {
namespace {

constexpr size_t kCommandLineChars = 260;

ITrayActions* g_actions = nullptr;

UINT TaskbarCreatedMessage() {
  // The number is assigned at run time, so it cannot be a case label; it is registered once and
  // kept for later messages.
  static const UINT message = ::RegisterWindowMessageW(kTaskbarCreatedMessage);
  return message;
}

// The log in the editor. The path is quoted: a folder with blanks must not
// let the system take its first word for the program.
void ShowLog() {
  const std::wstring command = L"notepad.exe \"" + CFilePaths::GetLocationLogFile() + L"\"";
  // The array below also needs room for the terminating null: 259 characters fit, 260 do not.
  if (command.size() >= kCommandLineChars) {
    LogMessage("%s", kLogLogPathTooLong);
    return;
  }
  // CreateProcessW may write into its command line, so it gets a writable array instead of the
  // string's constant text.
  wchar_t line[kCommandLineChars];
  std::wcscpy(line, command.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE | HIGH_PRIORITY_CLASS,
                       nullptr, nullptr, &startup, &process)) {
    // The wrappers close both handles at once; this does not end the started editor.
    unique_handle thread(process.hThread);
    unique_handle handle(process.hProcess);
  }
}

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kCmdAbout:
      if (g_actions != nullptr) g_actions->ShowAbout(window);
      return 0;
    case kCmdExit:
      ::DestroyWindow(window);
      return 0;
    case kCmdShowLog:
      ShowLog();
      return 0;
    case kCmdDeviceDetection:
      SendTrayCommand(ID_PERFORM_DEVICE_DETECTION);
      return 0;
    case kCmdReauthenticate:
      SendTrayCommand(ID_REAUTHENTICATE);
      return 0;
    case kCmdClearCache:
      SendTrayCommand(ID_CLEAR_CACHE);
      return 0;
    case kCmdUseCurrentNetwork:
      SendTrayCommand(ID_USE_CURRENT_NETWORK);
      return 0;
    case kCmdRemoteControl:
      if (g_actions != nullptr) g_actions->ShowRemoteSessions(window);
      return 0;
    case kCmdSupportInformation:
      OpenUrl(kSupportInformationUrl);
      return 0;
    case kCmdCloudBackup:
      // Sent before the window opens, and also when no actions are set.
      PrepareOnlineBackup();
      if (g_actions != nullptr) g_actions->ShowCloudBackup(window);
      return 0;
    case kCmdManagementConsole:
      OpenServiceConfigUrl(kConfigManagementUrl);
      return 0;
    case kCmdLicenceAgreement:
      OpenServiceConfigUrl(kConfigEulaUrl);
      return 0;
    case kCmdOpenAvUi:
      LaunchAvUi();
      return 0;
    default:
      return ::DefWindowProcW(window, WM_COMMAND, wParam, lParam);
  }
}

// Windows timers repeat, so each one is killed first and set again only after its work. A slow
// refresh therefore cannot overlap the next, which comes 600000 ms (10 minutes) after the last one
// finished.
void OnTimer(HWND window, UINT_PTR id) {
  ::KillTimer(window, id);
  switch (id) {
    // Runs once and then begins the refresh cycle, so the first refresh comes ten minutes after
    // the checks end. The cycle begins even when no actions are set.
    case kTimerStartupChecks:
      if (g_actions != nullptr) RunStartupChecks(*g_actions);
      ::SetTimer(window, kTimerProxyRefresh, kProxyRefreshIntervalMs, nullptr);
      break;
    case kTimerProxyRefresh:
      if (g_actions != nullptr) g_actions->RefreshProxy();
      ::SetTimer(window, kTimerProxyRefresh, kProxyRefreshIntervalMs, nullptr);
      break;
    default:
      break;
  }
}

// Copy data for the client manager (dwData 0) is forwarded; anything else
// is not for the tray.
LRESULT OnCopyData(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != 0) return 0;
  ForwardCopyData(data->lpData, data->cbData);
  return 1;
}

LRESULT IsOnlineBackupAllowed(LPARAM lParam) {
  const auto* user = reinterpret_cast<const wchar_t*>(lParam);
  if (user == nullptr) return 0;
  // The database object lives only for this one question and is destroyed on return.
  CPolicyDB db(PolicyAccessCode().c_str(), 1, kPolicyDbBusyMs);
  return db.IsOnlineBackupAllowed(user) ? 1 : 0;
}

// The shell broadcasts the taskbar message when it has built a new taskbar, which no longer holds
// the earlier icons. The old icon is taken down before a new one is created for the same window.
void RecreateTrayIcon(HWND window) {
  CTrayIcon& icon = TrayIcon();
  if (!icon.removed()) icon.Remove();
  icon.Destroy();
  icon.CreateTrayIcon(window);
}

}  // namespace

void SetMainWindowActions(ITrayActions* actions) { g_actions = actions; }

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TaskbarCreatedMessage()) {
    RecreateTrayIcon(window);
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_DESTROY:
      // The pipes stop before WM_QUIT is posted, while the message loop is still there.
      ShutdownTrayIpc();
      ::PostQuitMessage(0);
      return 0;
    // Nothing is drawn, but BeginPaint marks the window as up to date; without the pair Windows
    // would keep sending WM_PAINT.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      ::BeginPaint(window, &paint);
      ::EndPaint(window, &paint);
      return 0;
    }
    case WM_QUERYENDSESSION:
      LogMessage("%s", kLogEndSession);
      // A session can end without WM_DESTROY reaching the window, so the pipes are shut down here
      // too. If the shutdown is cancelled and the user later picks Exit, this call runs a second
      // time.
      ShutdownTrayIpc();
      return 1;
    case WM_COPYDATA:
      return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_COMMAND:
      return OnCommand(window, wParam, lParam);
    case WM_TIMER:
      OnTimer(window, wParam);
      return 0;
    case kMsgQueuedPipeMessage:
      ProcessQueuedMessage();
      return 0;
    case kMsgSetAllowRemoteConnection:
      return SendAllowRemoteConnection(wParam) ? 1 : 0;
    case kMsgForwardTrayRequest:
      return ForwardTrayRequest(wParam, lParam) ? 1 : 0;
    case kMsgIsOnlineBackupAllowed:
      return IsOnlineBackupAllowed(lParam);
    case kMsgTrayIcon:
      return TrayIcon().HandleTrayNotification(wParam, lParam);
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND CreateMainWindow() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_DESKWATCH));
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour used as a class brush is given as its index plus one, so that index 0 is not
  // taken for a null brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kMainWindowClass;
  ::RegisterClassW(&windowClass);
  // Without WS_VISIBLE the window stays hidden. It has no parent and is not message-only, because
  // broadcasts such as the taskbar message reach only top-level windows.
  return ::CreateWindowExW(0, kMainWindowClass, kMainWindowClass, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                           instance, nullptr);
}

}  // namespace engb::tray
