#include "common/win/registry.h"

#include <vector>

namespace engb {

LONG OpenKey(HKEY root, const wchar_t* path, REGSAM access, unique_hkey* key) {
  return ::RegOpenKeyExW(root, path, 0, access, key->put());
}

std::optional<std::wstring> QueryString(HKEY key, const wchar_t* name, DWORD maxBytes) {
  // Two spare bytes keep the text terminated even when the stored value
  // fills the buffer without a terminator of its own.
  std::vector<BYTE> buffer(maxBytes + sizeof(wchar_t), 0);
  DWORD size = maxBytes;
  if (::RegQueryValueExW(key, name, nullptr, nullptr, buffer.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data()));
}

std::optional<DWORD> QueryDword(HKEY key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::wstring> ReadHklmString32(const wchar_t* path, const wchar_t* name, DWORD maxBytes) {
  unique_hkey key;
  if (OpenKey(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | kView32, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return QueryString(key.get(), name, maxBytes);
}

std::optional<DWORD> ReadHklmDword32(const wchar_t* path, const wchar_t* name) {
  unique_hkey key;
  if (OpenKey(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | kView32, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return QueryDword(key.get(), name);
}

}  // namespace engb
