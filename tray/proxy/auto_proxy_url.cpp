/*
 * Asks WinINet to find a proxy script's address through DHCP and DNS, loading the library just for
 * this call. The result is 0 or an error code, and scriptUrl changes only on success.
 */
#include "tray/proxy/auto_proxy_url.h"

#include "common/win/proc_address.h"
#include "tray/proxy/detection_names.h"
#include "tray/proxy/system_library.h"

#include <cstring>
#include <exception>

namespace engb::detect {

namespace {

using DetectAutoProxyUrlFn = BOOL(WINAPI*)(LPSTR url, DWORD urlLength, DWORD flags);

constexpr DWORD kMissingExport = 1;
constexpr DWORD kDhcpAndDns = 0x1 | 0x2;  // PROXY_AUTO_DETECT_TYPE_DHCP | PROXY_AUTO_DETECT_TYPE_DNS_A
constexpr DWORD kUrlBytes = 1024;

}  // namespace

DWORD DetectAutoProxyUrl(std::string& scriptUrl) try {
  const unique_hmodule wininet = LoadSystemLibrary(kWinInetLibrary);
  if (!wininet) return ::GetLastError();
  const auto detect = GetProc<DetectAutoProxyUrlFn>(wininet.get(), kDetectAutoProxyUrl);
  if (detect == nullptr) return kMissingExport;

  char url[kUrlBytes] = {};
  if (!detect(url, sizeof url, kDhcpAndDns)) {
    const DWORD error = ::GetLastError();
    // Zero means success to the caller, so a failure that left no error code gets a substitute.
    return error != 0 ? error : ERROR_CAN_NOT_COMPLETE;
  }
  // The length search stops at the buffer's 1024 bytes.
  scriptUrl.assign(url, ::strnlen(url, sizeof url));
  return 0;
} catch (const std::exception&) {
  return ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace engb::detect
