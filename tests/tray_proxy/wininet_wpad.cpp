// A stand-in of wininet.dll's network auto-discovery for the tests:
// DetectAutoProxyUrl "discovers" the script URL in the environment variable
// ENGB_TEST_WPAD_URL, and fails as a discovery that finds nothing does when
// the variable is not set.
#include <windows.h>

#include <cstring>

namespace {

constexpr DWORD kAutodetectionFailed = 12180;  // ERROR_INTERNET_AUTODETECTION_FAILED
constexpr DWORD kDhcpOrDns = 0x1 | 0x2;

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI DetectAutoProxyUrl(LPSTR url, DWORD urlLength, DWORD flags) {
  if (url == nullptr || (flags & kDhcpOrDns) == 0) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char found[1024];
  const DWORD length = ::GetEnvironmentVariableA("ENGB_TEST_WPAD_URL", found, sizeof found);
  if (length == 0 || length >= sizeof found) {
    ::SetLastError(kAutodetectionFailed);
    return FALSE;
  }
  if (length + 1 > urlLength) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(url, found, length + 1);
  return TRUE;
}
