/*
 * Wraps the Win32 registry calls: readers return an optional, while the open, create and set
 * functions pass on the error code. OpenKey and CreateKey fill a unique_hkey that the query and
 * set functions work on, and the two ReadHklm helpers combine opening and querying. Each value is
 * read by one call into a buffer of fixed size, without asking for its length first.
 */
#include "common/win/registry.h"

#include <cstring>
#include <vector>

namespace engb {

LONG OpenKey(HKEY root, const wchar_t* path, REGSAM access, unique_hkey* key) {
  return ::RegOpenKeyExW(root, path, 0, access, key->put());
}

std::optional<std::wstring> QueryString(HKEY key, const wchar_t* name, DWORD maxBytes) {
  // Two spare bytes keep the text terminated even when the stored value
  // fills the buffer without a terminator of its own.
  std::vector<BYTE> buffer(maxBytes + sizeof(wchar_t), 0);
  // The spare bytes are not offered to the registry: with maxBytes 2048 the buffer has 2050 bytes,
  // and the last two stay zero.
  DWORD size = maxBytes;
  if (::RegQueryValueExW(key, name, nullptr, nullptr, buffer.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data()));
}

std::optional<DWORD> QueryDword(HKEY key, const wchar_t* name) {
  DWORD value = 0;
  // A value of more than 4 bytes fails with ERROR_MORE_DATA and comes back empty.
  DWORD size = sizeof(value);
  if (::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> QueryNarrowString(HKEY key, const char* name, DWORD maxBytes) {
  std::string buffer(maxBytes, '\0');
  DWORD size = maxBytes;
  DWORD type = 0;
  if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
          ERROR_SUCCESS ||
      size > maxBytes) {
    return std::nullopt;
  }
  // Cuts off the unused rest of the buffer. A terminator counted in size stays in the string, so
  // its length can be one more than the text's.
  buffer.resize(size);
  return buffer;
}

LONG CreateKey(HKEY root, const wchar_t* path, REGSAM access, unique_hkey* key) {
  return ::RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key->put(), nullptr);
}

LONG SetNarrowString(HKEY key, const char* name, const char* text) {
  // The length includes the terminator: "proxy" is stored as 6 bytes.
  return ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
}

LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
  return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

std::optional<std::wstring> ReadHklmString32(const wchar_t* path, const wchar_t* name, DWORD maxBytes) {
  unique_hkey key;
  if (OpenKey(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | kView32, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The text is copied into the result before key goes out of scope.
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
