/*
 * Finds the process that owns the client end of an accepted connection. GetClientProcessId reads
 * both addresses from the socket and picks the lookup for their family. The lookup copies the
 * system's TCP table into rows of one common form and lets FindClientProcess search them. Both
 * ends of a loopback connection appear in the same table, so the client and server endpoints must
 * not be swapped.
 */
#include "bridge/channel/client_process.h"

#include "bridge/channel/core/tcp_owner.h"
#include "common/logging.h"
#include "common/win/proc_address.h"

#include <iphlpapi.h>
#include <tcpmib.h>
#include <ws2tcpip.h>

#include <cstring>
#include <vector>

using engb::channel::FindClientProcess;
using engb::channel::TcpEndpoint;
using engb::channel::TcpRow;

namespace {

using GetTcpTable2Fn = ULONG(WINAPI*)(PMIB_TCPTABLE2, PULONG, BOOL);
using GetTcp6Table2Fn = ULONG(WINAPI*)(PMIB_TCP6TABLE2, PULONG, BOOL);

// Loaded once and not released, so the function pointers that the lookups cache in statics stay
// valid.
HMODULE IpHelper() {
  static HMODULE module = ::LoadLibraryW(L"Iphlpapi.dll");
  return module;
}

// Calls fill(buffer, &size) with a buffer that grows to the size it asks for.
template <typename Fill>
bool ReadTable(std::vector<BYTE>& buffer, ULONG initialSize, Fill fill) {
  // The first size is only a guess. If 32 bytes are too few and the call asks for 1200, the buffer
  // is resized to 1200 and the call repeated. A loop is needed because the table can grow between
  // two calls.
  ULONG size = initialSize;
  for (;;) {
    buffer.resize(size);
    const ULONG result = fill(buffer.data(), &size);
    if (result == NO_ERROR) return true;
    // Another round is made only when the call asks for more than it was given, so an unchanged
    // size cannot keep the loop running.
    if (result != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) return false;
  }
}

TcpEndpoint Endpoint(const void* address, size_t addressBytes, USHORT portNetworkOrder) {
  TcpEndpoint endpoint;
  std::memcpy(endpoint.address.data(), address, addressBytes);
  // The port stays in network byte order, as both the TCP tables and the socket addresses hold it.
  // Port 14107 (0x371B) reads as 0x1B37 on a little-endian machine, so it must not be compared
  // with a host-order number.
  endpoint.port = portNetworkOrder;
  return endpoint;
}

bool LookUpV4(const sockaddr_in& client, const sockaddr_in& server, DWORD* pid) {
  // Looked up at run time and only once; if the system lacks the function, the lookup fails
  // instead of the program failing to load.
  static const auto getTable = engb::GetProc<GetTcpTable2Fn>(IpHelper(), "GetTcpTable2");
  if (getTable == nullptr) return false;
  std::vector<BYTE> buffer;
  if (!ReadTable(buffer, 32, [](BYTE* data, ULONG* size) {
        return getTable(reinterpret_cast<PMIB_TCPTABLE2>(data), size, TRUE);
      })) {
    return false;
  }
  const auto* table = reinterpret_cast<const MIB_TCPTABLE2*>(buffer.data());
  std::vector<TcpRow> rows;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW2& r = table->table[i];
    // Only the low 16 bits of the table's DWORD hold the port; the upper bits may contain
    // anything, so the cast must come before the comparison.
    rows.push_back({Endpoint(&r.dwLocalAddr, 4, static_cast<USHORT>(r.dwLocalPort)),
                    Endpoint(&r.dwRemoteAddr, 4, static_cast<USHORT>(r.dwRemotePort)), r.dwOwningPid});
  }
  const auto found = FindClientProcess(rows, Endpoint(&client.sin_addr, 4, client.sin_port),
                                       Endpoint(&server.sin_addr, 4, server.sin_port));
  if (!found) return false;
  *pid = *found;
  return true;
}

// Works like LookUpV4 with 16-byte addresses. Scope identifiers are not copied into the endpoints,
// so they play no part in the match.
bool LookUpV6(const sockaddr_in6& client, const sockaddr_in6& server, DWORD* pid) {
  static const auto getTable = engb::GetProc<GetTcp6Table2Fn>(IpHelper(), "GetTcp6Table2");
  if (getTable == nullptr) return false;
  std::vector<BYTE> buffer;
  if (!ReadTable(buffer, 64, [](BYTE* data, ULONG* size) {
        return getTable(reinterpret_cast<PMIB_TCP6TABLE2>(data), size, TRUE);
      })) {
    return false;
  }
  const auto* table = reinterpret_cast<const MIB_TCP6TABLE2*>(buffer.data());
  std::vector<TcpRow> rows;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCP6ROW2& r = table->table[i];
    rows.push_back({Endpoint(&r.LocalAddr, 16, static_cast<USHORT>(r.dwLocalPort)),
                    Endpoint(&r.RemoteAddr, 16, static_cast<USHORT>(r.dwRemotePort)), r.dwOwningPid});
  }
  const auto found = FindClientProcess(rows, Endpoint(&client.sin6_addr, 16, client.sin6_port),
                                       Endpoint(&server.sin6_addr, 16, server.sin6_port));
  if (!found) return false;
  *pid = *found;
  return true;
}

}  // namespace

bool GetClientProcessId(SOCKET socket, DWORD* processId) {
  // Large enough and suitably aligned for either address family, which the casts below depend on.
  alignas(sockaddr_storage) char serverBytes[128] = {};
  alignas(sockaddr_storage) char clientBytes[128] = {};
  int length = sizeof serverBytes;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(serverBytes), &length) == SOCKET_ERROR) {
    LogMessage("getsockname failed - %d", ::WSAGetLastError());
    return false;
  }
  // getsockname has overwritten length with the size of the address it returned, so the full
  // capacity is set again.
  length = sizeof clientBytes;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(clientBytes), &length) == SOCKET_ERROR) {
    LogMessage("getpeername failed - %d", ::WSAGetLastError());
    return false;
  }
  const auto* server = reinterpret_cast<const sockaddr*>(serverBytes);
  const auto* client = reinterpret_cast<const sockaddr*>(clientBytes);
  if (server->sa_family != client->sa_family) return false;
  if (server->sa_family == AF_INET) {
    // The socket is the accepted one: its peer is the client and its own name is the server.
    // processId is written only when a row is found.
    return LookUpV4(*reinterpret_cast<const sockaddr_in*>(clientBytes),
                    *reinterpret_cast<const sockaddr_in*>(serverBytes), processId);
  }
  if (server->sa_family == AF_INET6) {
    return LookUpV6(*reinterpret_cast<const sockaddr_in6*>(clientBytes),
                    *reinterpret_cast<const sockaddr_in6*>(serverBytes), processId);
  }
  return false;
}
