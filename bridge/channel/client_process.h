// The process at the other end of an accepted loopback connection, from the
// system's TCP tables (GetTcpTable2, GetTcp6Table2). Failures are logged.
#pragma once

#include <winsock2.h>

bool GetClientProcessId(SOCKET socket, DWORD* processId);
