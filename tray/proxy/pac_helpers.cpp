/*
 * Answers the name and address questions that a proxy script asks while the auto-proxy engine runs
 * it. The engine receives g_functions, whose table points at the callbacks here; three of the four
 * go through ResolveHostName, which holds a WinsockSession of its own, while IsInNet only compares
 * numbers.
 */
#include "tray/proxy/pac_helpers.h"

#include "common/win/winsock_session.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <memory>

namespace engb::detect {

namespace {

constexpr DWORD kNameNotResolved = 12007;  // ERROR_INTERNET_NAME_NOT_RESOLVED
constexpr DWORD kInternalError = 12004;    // ERROR_INTERNET_INTERNAL_ERROR
constexpr int kHostNameBytes = 254;

struct AddrInfoFree {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};
using unique_addrinfo = std::unique_ptr<addrinfo, AddrInfoFree>;

// getaddrinfo reports lack of memory with the same value as ERROR_NOT_ENOUGH_MEMORY; other errors
// are folded into one code.
DWORD LookupFailure(int error) { return error == ERROR_NOT_ENOUGH_MEMORY ? ERROR_NOT_ENOUGH_MEMORY : kNameNotResolved; }

addrinfo Hints(int flags) {
  addrinfo hints{};
  hints.ai_flags = flags;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  return hints;
}

BOOL WINAPI IsResolvable(LPSTR host) {
  char address[kHostNameBytes];
  DWORD size = sizeof address;
  return ResolveHostName(host, address, &size) == 0;
}

DWORD WINAPI GetIPAddress(LPSTR address, LPDWORD size) {
  // gethostname needs Winsock before ResolveHostName opens its own session.
  WinsockSession winsock;
  char name[kHostNameBytes];
  if (::gethostname(name, sizeof name) != 0) return kInternalError;
  return ResolveHostName(name, address, size);
}

DWORD WINAPI ResolveHostNameHelper(LPSTR host, LPSTR address, LPDWORD size) {
  return ResolveHostName(host, address, size);
}

BOOL WINAPI IsInNet(LPSTR address, LPSTR destination, LPSTR mask) {
  const unsigned long host = ::inet_addr(address);
  const unsigned long net = ::inet_addr(destination);
  if (host == INADDR_NONE || net == INADDR_NONE) return FALSE;
  return (host & ::inet_addr(mask)) == net;
}

constexpr AutoProxyHelperTable kTable = {
    &IsResolvable, &GetIPAddress, &ResolveHostNameHelper, &IsInNet, nullptr, nullptr, nullptr, nullptr, nullptr,
};
AutoProxyHelperFunctions g_functions = {&kTable};

}  // namespace

AutoProxyHelperFunctions* PacHelperFunctions() { return &g_functions; }

DWORD ResolveHostName(const char* host, char* buffer, DWORD* size) {
  WinsockSession winsock;
  const addrinfo numeric = Hints(AI_NUMERICHOST);
  addrinfo* found = nullptr;
  int error = ::getaddrinfo(host, nullptr, &numeric, &found);
  unique_addrinfo info(found);
  if (error == 0) {
    // Already an address: handed back as it was written.
    const DWORD needed = static_cast<DWORD>(std::strlen(host) + 1);
    if (buffer == nullptr || *size < needed) {
      *size = needed;
      return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(buffer, host, needed);
    return 0;
  }
  // With AI_NUMERICHOST this error only says that host is not a literal address; then the name
  // lookup below is worth doing.
  if (error != WSAHOST_NOT_FOUND) return LookupFailure(error);

  const addrinfo byName = Hints(0);
  found = nullptr;
  error = ::getaddrinfo(host, nullptr, &byName, &found);
  info.reset(found);
  if (error != 0) return LookupFailure(error);
  for (const addrinfo* entry = info.get(); entry != nullptr; entry = entry->ai_next) {
    // Only the first IPv4 entry is used. A buffer too small for it ends as kNameNotResolved here,
    // without the needed size being reported.
    if (entry->ai_family != AF_INET) continue;
    if (buffer == nullptr || ::getnameinfo(entry->ai_addr, static_cast<socklen_t>(entry->ai_addrlen), buffer,
                                           *size, nullptr, 0, NI_NUMERICHOST) != 0) {
      return kNameNotResolved;
    }
    return 0;
  }
  return kNameNotResolved;
}

}  // namespace engb::detect
