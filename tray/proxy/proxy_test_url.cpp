/*
 * Picks the address for proxy lookups from the registry, with a built-in default behind it.
 */
#include "tray/proxy/proxy_test_url.h"

#include "common/install_locations.h"
#include "common/win/registry.h"
#include "common/win/text_convert.h"

#include <optional>

namespace engb::detect {

namespace {

constexpr DWORD kMaxUrlBytes = 2048;

}  // namespace

std::string ProxyTestUrl() {
  const std::optional<std::wstring> url = ReadHklmString32(GetProductRegistryKey(), kProxyTestUrlSetting, kMaxUrlBytes);
  // An empty value counts as missing, so the caller gets the default.
  return url && !url->empty() ? Utf8FromWide(*url) : std::string(kDefaultProxyTestUrl);
}

}  // namespace engb::detect
