/*
 * Loads and stores a proxy's host, port and type under the product key's Proxy subkey. Both
 * directions use the 32-bit view, so processes of either bitness share one key.
 */
#include "common/proxy_registry.h"

#include "common/install_locations.h"
#include "common/win/registry.h"

namespace engb {

namespace {

// A "Host" value longer than this is never taken; reading one byte more
// tells an 80-byte value from a 79-byte one.
constexpr DWORD kHostReadBytes = static_cast<DWORD>(proxy::kMaxPersistedHostBytes + 1);

}  // namespace

std::wstring ProxyRegistryKey() { return std::wstring(GetProductRegistryKey()) + kProxySubkey; }

proxy::PersistedProxy ReadPersistedProxy() {
  proxy::PersistedProxy persisted;
  unique_hkey key;
  if (OpenKey(HKEY_LOCAL_MACHINE, ProxyRegistryKey().c_str(), KEY_QUERY_VALUE | kView32, &key) != ERROR_SUCCESS) {
    return persisted;
  }
  // The three values are read independently: a missing port, for example, leaves only the port
  // empty and keeps the host.
  persisted.host = QueryNarrowString(key.get(), kValueProxyHost, kHostReadBytes);
  persisted.port = QueryDword(key.get(), kValueProxyPort);
  persisted.type = QueryDword(key.get(), kValueProxyType);
  return persisted;
}

bool PersistProxy(const proxy::ProxyRecord& record) {
  const std::wstring path = ProxyRegistryKey();
  unique_hkey key;
  LONG result = OpenKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WRITE | kView32, &key);
  // Only a missing key leads to its creation. Any other error, such as access denied for an
  // account without write rights, falls through to the false below.
  if (result == ERROR_FILE_NOT_FOUND) result = CreateKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WRITE | kView32, &key);
  if (result != ERROR_SUCCESS) return false;

  const proxy::PersistedValues values = proxy::ToPersisted(record);
  SetNarrowString(key.get(), kValueProxyHost, values.host.c_str());
  SetDword(key.get(), kValueProxyPort, values.port);
  SetDword(key.get(), kValueProxyType, values.type);
  return true;
}

}  // namespace engb
