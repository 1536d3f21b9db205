// The last detected proxy in the registry, so that the first process after a
// restart starts with it before detection has run again.
//
// Key: HKLM\<product key>\Proxy, 32-bit view. Values: "Host" (REG_SZ, narrow,
// stored with its terminator), "Port" (REG_DWORD, zero-extended) and "Type"
// (REG_DWORD, the libcurl proxy type sign-extended: -1 is 0xFFFFFFFF).
#pragma once

#include "common/core/proxy_settings.h"

#include <string>

namespace engb {

inline constexpr wchar_t kProxySubkey[] = L"\\Proxy";
inline constexpr char kValueProxyHost[] = "Host";
inline constexpr wchar_t kValueProxyPort[] = L"Port";
inline constexpr wchar_t kValueProxyType[] = L"Type";

// HKLM-relative path of the key.
std::wstring ProxyRegistryKey();

// What is stored; every member empty when the key does not open.
proxy::PersistedProxy ReadPersistedProxy();

// Stores host, port and proxyType of record, creating the key when it does
// not exist. True when the key was opened or created (any other error leaves
// the registry untouched).
bool PersistProxy(const proxy::ProxyRecord& record);

}  // namespace engb
