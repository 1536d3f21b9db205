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
#include "tray/service_actions.h"

#include <windows.h>

#include <cstdint>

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

// True when Pipelink is loaded and the client-manager client runs.
bool HasClientManagerPipe();

// WM_USER+1: takes the oldest queued message, dispatches it and frees it.
// Nothing when the queue is empty.
void ProcessQueuedMessage();

// The main window recorded by InitTrayIpc (null before).
HWND TrayMainWindow();
