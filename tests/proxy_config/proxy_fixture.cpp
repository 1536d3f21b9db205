/*
 * Puts the machine into a known state around each proxy record test and lets a test look at the
 * raw results. SharedBytes maps the named section read-only, while the registry helpers work on
 * one key under HKEY_LOCAL_MACHINE, with the same kView32 flag for writing and reading, so setup
 * and checks meet at the same place. The readers answer an absent object with an empty result,
 * whereas StorePersisted reports trouble through fatal assertions.
 */
#include "tests/proxy_config/proxy_fixture.h"

#include "common/proxy_config.h"
#include "common/proxy_registry.h"
#include "common/win/registry.h"
#include "common/win/unique_handle.h"

namespace engb::test {

void ProxyRecordTest::SetUp() {
  // A named mapping lives as long as some process holds it, so a leftover can only be detected
  // here, not deleted.
  ASSERT_TRUE(SharedBytes().empty()) << "a proxy record is left open from an earlier test";
  ASSERT_TRUE(DeleteHklmKey32(ProxyRegistryKey()));
}

void ProxyRecordTest::TearDown() { DeleteHklmKey32(ProxyRegistryKey()); }

// The argument is spliced in unescaped, so it must be one complete JSON value.
std::string ProxyRecordTest::PolicyWithProxy(const std::string& proxyJson) {
  return R"({"policies": [{"id": 1, "name": "Test", "in_force": true, "proxy": )" + proxyJson + "}]}";
}

std::string SharedBytes() {
  unique_handle mapping(::OpenFileMappingW(FILE_MAP_READ, FALSE, kProxyMappingName));
  if (!mapping) return {};
  unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, proxy::kRecordSize));
  if (!view) return {};
  // The explicit length keeps zero bytes inside the record from ending the string early.
  return std::string(static_cast<const char*>(view.get()), proxy::kRecordSize);
}

void StorePersisted(const std::optional<std::string>& hostBytes, std::optional<DWORD> port,
                    std::optional<DWORD> type) {
  unique_hkey key;
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, ProxyRegistryKey().c_str(), KEY_WRITE | kView32, &key), ERROR_SUCCESS);
  if (hostBytes) {
    ASSERT_EQ(::RegSetValueExA(key.get(), kValueProxyHost, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(hostBytes->data()),
                               static_cast<DWORD>(hostBytes->size())),
              ERROR_SUCCESS);
  }
  if (port) {
    ASSERT_EQ(SetDword(key.get(), kValueProxyPort, *port), ERROR_SUCCESS);
  }
  if (type) {
    ASSERT_EQ(SetDword(key.get(), kValueProxyType, *type), ERROR_SUCCESS);
  }
}

std::optional<StoredValue> StoredNarrow(const char* name) {
  unique_hkey key;
  if (OpenKey(HKEY_LOCAL_MACHINE, ProxyRegistryKey().c_str(), KEY_QUERY_VALUE | kView32, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  StoredValue value;
  DWORD size = 0;
  if (::RegQueryValueExA(key.get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  value.bytes.resize(size);
  if (::RegQueryValueExA(key.get(), name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.bytes.data()),
                         &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The second call sets size to the bytes it wrote, so that answer counts, not the first.
  value.bytes.resize(size);
  return value;
}

std::optional<DWORD> StoredDword(const wchar_t* name) {
  unique_hkey key;
  if (OpenKey(HKEY_LOCAL_MACHINE, ProxyRegistryKey().c_str(), KEY_QUERY_VALUE | kView32, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = 0, value = 0, size = sizeof value;
  // A value of another type counts as missing, even if it happens to fit into four bytes.
  if (::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return value;
}

bool ProxyKeyExists() {
  unique_hkey key;
  return OpenKey(HKEY_LOCAL_MACHINE, ProxyRegistryKey().c_str(), KEY_QUERY_VALUE | kView32, &key) == ERROR_SUCCESS;
}

proxy::ProxyRecord Record(std::int16_t mode, std::int16_t source, const std::string& host, std::uint16_t port,
                          std::int16_t type, std::int32_t auth) {
  proxy::ProxyRecord r;
  r.mode = mode;
  r.source = source;
  proxy::SetHost(r, host);
  r.port = port;
  r.proxyType = type;
  r.authorizationType = auth;
  return r;
}

}  // namespace engb::test
