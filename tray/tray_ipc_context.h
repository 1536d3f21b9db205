// TrayIpcContext: the state of the tray's pipe layer, one per process, shared
// by tray_ipc.cpp (start, stop, sending) and service_messages.cpp (dispatch).
// Destroyed at process exit: the queue is freed, the lock watcher stopped
// (1000 ms at most), the watcher's handles and the registration mutex closed.
#pragma once

#include "common/outside/pipelink.h"
#include "common/outside/webfilter.h"
#include "common/win/unique_handle.h"
#include "tray/inbound_queue.h"
#include "tray/lock_watcher.h"
#include "tray/pipelink_library.h"
#include "tray/service_actions.h"

#include <atomic>

namespace engb::tray {

struct TrayIpcContext {
  TrayIpcContext();
  ~TrayIpcContext();

  // First member: the context value registered with both pipe clients
  // points here.
  unique_handle registrationMutex;
  CWorkstationLockWatcher lockWatcher;

  unique_hmodule corekit;
  CPipelinkLibrary pipelink;
  unique_hmodule rulecache;
  unique_hmodule webFilter;
  WebFilterHandler webFilterHandler = nullptr;

  // Written on the user-interface thread while no pipe thread runs (before
  // the clients start, after they stopped).
  PipelinkClient clientManager = 0;
  PipelinkClient webFilterClient = 0;

  std::atomic<HWND> mainWindow{nullptr};
  std::atomic<IServiceActions*> actions{nullptr};
  CInboundQueue inbound;

  bool comInitialized = false;
  bool curlInitialized = false;
  bool winsockStarted = false;
};

TrayIpcContext& TrayIpc();

// The tray's Windows session, the session id of every message it sends.
std::uint32_t TraySessionId();

}  // namespace engb::tray
