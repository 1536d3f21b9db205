// The web filter's library (Webfilter.dll), loaded by the tray at run time.
// It handles the web-filter requests that arrive on the tray's pipes (ids 5,
// 7, 9 and 37, whose meaning and data belong to the library) through one
// export, called with the C calling convention:
//
//   int HandleIpcRequestFromWebFilterServer(resources, mainWindow, client,
//                                           message, reply)
//
//   resources   the tray's localized resource module
//   mainWindow  the tray's main window (WM_USER+89 and WM_USER+90 reach it)
//   client      address of the tray's web-filter pipe client handle, for
//               the library's own sends
//   message     the request
//   reply       the answer to fill, for a request that waits (else null)
//
// The result is the tray's answer to the request.
#pragma once

#include "common/outside/pipelink.h"

#include <windows.h>

inline constexpr char kWebFilterHandlerExport[] = "HandleIpcRequestFromWebFilterServer";

using WebFilterHandler = int(__cdecl*)(HMODULE resources, HWND mainWindow, PipelinkClient* client,
                                       IpcMessage* message, IpcMessage* reply);
