// The helper functions that the auto-proxy engine calls while it runs a
// script: dnsResolve, myIpAddress, isResolvable and isInNet are answered by
// this program, through a function table in the engine's order.
//
// The engine calls them on the thread that asked it for a proxy, during
// InternetGetProxyInfo.
#pragma once

#include <windows.h>

namespace engb::detect {

// The engine's table: the four basic entries, then the extended ones, which
// stay empty.
struct AutoProxyHelperTable {
  BOOL(WINAPI* IsResolvable)(LPSTR host);
  DWORD(WINAPI* GetIPAddress)(LPSTR address, LPDWORD size);
  DWORD(WINAPI* ResolveHostName)(LPSTR host, LPSTR address, LPDWORD size);
  BOOL(WINAPI* IsInNet)(LPSTR address, LPSTR destination, LPSTR mask);
  BOOL(WINAPI* IsResolvableEx)(LPSTR host);
  DWORD(WINAPI* GetIPAddressEx)(LPSTR addresses, LPDWORD size);
  DWORD(WINAPI* ResolveHostNameEx)(LPSTR host, LPSTR addresses, LPDWORD size);
  BOOL(WINAPI* IsInNetEx)(LPSTR address, LPSTR prefix);
  DWORD(WINAPI* SortIpList)(LPSTR list, LPSTR sorted, LPDWORD size);
};

// What InternetInitializeAutoProxyDll takes: a pointer to the table.
struct AutoProxyHelperFunctions {
  const AutoProxyHelperTable* lpVtbl;
};

// The table handed to the engine (which takes it as a non-const pointer and
// only reads it).
AutoProxyHelperFunctions* PacHelperFunctions();

// The IPv4 address of host as dotted text into buffer (*size bytes):
//   0                              done
//   ERROR_INSUFFICIENT_BUFFER      host is an address that does not fit;
//                                  *size is set to the size needed
//   ERROR_NOT_ENOUGH_MEMORY        the lookup ran out of memory
//   ERROR_INTERNET_NAME_NOT_RESOLVED (12007) anything else
DWORD ResolveHostName(const char* host, char* buffer, DWORD* size);

}  // namespace engb::detect
