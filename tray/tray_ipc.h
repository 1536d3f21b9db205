// The tray application's side of the pipes to the client manager and the web
// filter (TrayIpcContext, one per process).
//
// Life: InitTrayIpc once the tray icon exists (loads Corekit, Pipelink,
// Rulecache and the web-filter library, starts both pipe clients and the
// workstation-lock watcher); ShutdownTrayIpc on WM_DESTROY, on
// WM_QUERYENDSESSION and after the message loop (each step runs once, so
// repeated calls are harmless); the rest goes with the process.
//
// Threads: one-way messages arrive on Pipelink's threads, are deep-copied
// into the inbound queue and announced to the main window with WM_USER+1;
// the main window calls ProcessQueuedMessage for each. Messages that wait for
// a reply are dispatched on Pipelink's thread at once.
#pragma once

#include "common/outside/pipelink.h"
#include "tray/ipc_ids.h"
#include "tray/main_window_ids.h"
#include "tray/service_actions.h"

#include <windows.h>

#include <cstdint>
#include <string_view>

namespace engb::tray {

enum class PipeTarget { ClientManager, WebFilter };

// Result of a one-way send.
enum class SendResult { Skipped, Sent, Failed };  // Skipped: no library or no client

}  // namespace engb::tray

// The actions DispatchServiceMessage runs; set before InitTrayIpc. Tests set
// their own.
void SetServiceActions(engb::tray::IServiceActions* actions);

bool InitTrayIpc(HWND mainWindow);
void ShutdownTrayIpc();

// One-way send with the tray's session id and wait flag 0.
engb::tray::SendResult SendTrayMessage(engb::tray::PipeTarget target, std::uint16_t id, const void* data = nullptr,
                                       std::uint16_t size = 0);

// Sends one of the plain commands to the client manager (or, for
// ID_CLEAR_CACHE, the web filter); a failed send logs "SendMsgToServer failed".
void SendTrayCommand(std::uint16_t id);

// ID_QUERY_NETWORK_IN_USE: true when the reply has no data or its first byte
// is 1, and when there is no client-manager client.
bool IsCurrentNetworkInUse();

// ID_PREPARE_ONLINE_BACKUP, waiting for the reply, which is released unread.
void PrepareOnlineBackup();

// The messages with data, each laid out as the client manager reads it; the
// bool results are true when the message was sent.

// ID_USER_LOGIN_DETAILS: the Windows user name and the default browser's
// path in UTF-8. A failed send logs "SendMsgToServer failed".
void SendUserLoginDetails(std::wstring_view userName, std::string_view utf8BrowserPath);

// ID_REMOTE_IT_USER_CONSENT_RESPONSE: the data of the request (49) with its
// first byte replaced by consent; when it does not go out, logs
// "SendMsgToServer(ID_REMOTE_IT_USER_CONSENT_RESPONSE)  failed".
bool SendConsentResponse(const IpcMessage& request, std::uint8_t consent);

// ID_FORWARD_TRAY_REQUEST (WM_USER+89): wParam and lParam, 32 bits each. A
// failed send logs "SendMsgToServer failed".
bool ForwardTrayRequest(WPARAM wParam, LPARAM lParam);

// ID_FORWARD_COPYDATA (WM_COPYDATA with dwData 0): the size field takes the
// low 16 bits of cbData, and that many leading bytes travel. A failed send
// logs "SendMsgToServer failed".
bool ForwardCopyData(const void* data, DWORD cbData);

// ID_SET_ALLOW_REMOTE_CONNECTION (WM_USER+3): the low byte of wParam. Without
// the library or the client-manager client, or when the send fails, logs
// "SendMsgToServer(ID_SET_ALLOW_REMOTE_CONNECTION)  failed".
bool SendAllowRemoteConnection(WPARAM wParam);

// True when Pipelink is loaded and the client-manager client runs (also while
// it waits for its server to come back).
bool HasClientManagerPipe();

// WM_USER+1: takes the oldest queued message, dispatches it and frees it.
// Nothing when the queue is empty.
void ProcessQueuedMessage();

// The main window recorded by InitTrayIpc (null before).
HWND TrayMainWindow();
