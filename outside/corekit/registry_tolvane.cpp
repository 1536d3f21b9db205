/*
 * Holds one registry key handle and reads and writes values through it, returning Win32 error
 * codes. Open or Create must succeed before the query and set methods, which work on m_hKey;
 * opening again closes the former key first, and the destructor closes the last. The queries check
 * the stored type and give ERROR_INVALID_DATA on a mismatch. RecurseDeleteKey and
 * RenameRegistryEntry open keys of their own and leave m_hKey alone.
 */
#include "common/outside/corekit.h"

#include "common/win/unique_handle.h"

#include <new>
#include <vector>

using engb::unique_hkey;

CRegistryTolvane::CRegistryTolvane() : m_hKey(nullptr) {}

CRegistryTolvane::~CRegistryTolvane() { Close(); }

LONG CRegistryTolvane::Open(HKEY root, LPCWSTR path, REGSAM access) {
  Close();
  return ::RegOpenKeyExW(root, path, 0, access, &m_hKey);
}

LONG CRegistryTolvane::Create(HKEY root, LPCWSTR path, LPWSTR keyClass, DWORD options, REGSAM access,
                              LPSECURITY_ATTRIBUTES attributes, LPDWORD disposition) {
  Close();
  return ::RegCreateKeyExW(root, path, 0, keyClass, options, access, attributes, &m_hKey, disposition);
}

LONG CRegistryTolvane::Close() {
  if (m_hKey == nullptr) return ERROR_SUCCESS;
  const LONG result = ::RegCloseKey(m_hKey);
  // With the handle cleared, a second Close returns at once instead of closing a handle value that
  // Windows may have reused.
  m_hKey = nullptr;
  return result;
}

// chars counts wide characters, not bytes: the buffer's capacity on entry, the length with its
// terminator on success.
LONG CRegistryTolvane::QueryStringValue(LPCWSTR name, LPWSTR buffer, ULONG* chars) {
  if (chars == nullptr || buffer == nullptr || *chars == 0) return ERROR_INVALID_PARAMETER;
  DWORD type = 0;
  DWORD bytes = *chars * sizeof(wchar_t);
  const LONG result =
      ::RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  if (result != ERROR_SUCCESS) {
    // The extra character leaves room for a terminator the value may lack: 10 stored bytes ask for
    // 6 characters.
    if (result == ERROR_MORE_DATA) *chars = bytes / sizeof(wchar_t) + 1;
    return result;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  // The stored text may lack its terminator; make room for one.
  ULONG length = bytes / sizeof(wchar_t);
  if (length > 0 && buffer[length - 1] == L'\0') {
    *chars = length;
    return ERROR_SUCCESS;
  }
  // Unterminated text that fills the buffer is refused: 5 characters in a buffer of 5 set chars to
  // 6.
  if (length >= *chars) {
    *chars = length + 1;
    return ERROR_MORE_DATA;
  }
  buffer[length] = L'\0';
  *chars = length + 1;
  return ERROR_SUCCESS;
}

LONG CRegistryTolvane::QueryDWORDValue(LPCWSTR name, DWORD& value) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD bytes = sizeof(data);
  const LONG result = ::RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes);
  if (result == ERROR_MORE_DATA) return ERROR_INVALID_DATA;  // larger than the type: not one
  if (result != ERROR_SUCCESS) return result;
  // A value shorter than its type passes the call, so the size is compared as well.
  if (type != REG_DWORD || bytes != sizeof(data)) return ERROR_INVALID_DATA;
  value = data;
  return ERROR_SUCCESS;
}

LONG CRegistryTolvane::QueryQWORDValue(LPCWSTR name, ULONGLONG& value) {
  DWORD type = 0;
  ULONGLONG data = 0;
  DWORD bytes = sizeof(data);
  const LONG result = ::RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes);
  if (result == ERROR_MORE_DATA) return ERROR_INVALID_DATA;  // larger than the type: not one
  if (result != ERROR_SUCCESS) return result;
  if (type != REG_QWORD || bytes != sizeof(data)) return ERROR_INVALID_DATA;
  value = data;
  return ERROR_SUCCESS;
}

// On success the caller owns data and frees it with delete[]; otherwise data is null and bytes 0.
// An empty value still yields a one-byte buffer, so null means failure.
LONG CRegistryTolvane::QueryBinaryValue(LPCWSTR name, BYTE*& data, ULONG& bytes) {
  data = nullptr;
  bytes = 0;
  DWORD type = 0;
  DWORD size = 0;
  LONG result = ::RegQueryValueExW(m_hKey, name, nullptr, &type, nullptr, &size);
  if (result != ERROR_SUCCESS) return result;
  if (type != REG_BINARY) return ERROR_INVALID_DATA;
  // The value may grow between the two calls; retry with the new size.
  for (;;) {
    BYTE* buffer = new (std::nothrow) BYTE[size ? size : 1];
    if (buffer == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    DWORD got = size;
    result = ::RegQueryValueExW(m_hKey, name, nullptr, &type, buffer, &got);
    if (result == ERROR_SUCCESS) {
      data = buffer;
      // The value may also have shrunk since it was measured, so the count comes from this read.
      bytes = got;
      return ERROR_SUCCESS;
    }
    delete[] buffer;
    if (result != ERROR_MORE_DATA) return result;
    size = got;
  }
}

LONG CRegistryTolvane::SetDWORDValue(LPCWSTR name, DWORD value) {
  return ::RegSetValueExW(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG CRegistryTolvane::RecurseDeleteKey(HKEY root, LPCWSTR reserved, LPCWSTR path, REGSAM viewFlags) {
  unique_hkey key;
  LONG result = ::RegOpenKeyExW(root, path, 0, KEY_READ | DELETE | KEY_SET_VALUE | viewFlags, key.put());
  if (result != ERROR_SUCCESS) return result;
  // With a null subkey this removes the key's subkeys and values but not the key itself, which is
  // then deleted by path in the same registry view.
  result = ::RegDeleteTreeW(key.get(), nullptr);
  key.reset();
  if (result != ERROR_SUCCESS) return result;
  return ::RegDeleteKeyExW(root, path, viewFlags, 0);
}

// Renames by copying type and bytes to the new name, replacing a value already there, then
// deleting the old one. A failed copy keeps the old value; a failed deletion returns 0 with both
// present.
int CRegistryTolvane::RenameRegistryEntry(LPCWSTR keyPath, LPCWSTR oldName, LPCWSTR newName, REGSAM viewFlags) {
  unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | viewFlags, key.put()) !=
      ERROR_SUCCESS) {
    return 0;
  }
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExW(key.get(), oldName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    // Renamed before: the value is already where the caller wants it.
    return ::RegQueryValueExW(key.get(), newName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS ? 1 : 0;
  }
  // At least one byte, so that data() is not null: a null buffer would make the next call a mere
  // size query.
  std::vector<BYTE> data(size ? size : 1);
  if (::RegQueryValueExW(key.get(), oldName, nullptr, &type, data.data(), &size) != ERROR_SUCCESS ||
      ::RegSetValueExW(key.get(), newName, 0, type, data.data(), size) != ERROR_SUCCESS) {
    return 0;
  }
  return ::RegDeleteValueW(key.get(), oldName) == ERROR_SUCCESS ? 1 : 0;
}
