// Small registry readers and writers over unique_hkey.
//
// The readers return an empty optional when the key or value cannot be read
// (missing, too large for maxBytes, access denied); callers that need the
// reason use the Win32 calls directly. The writers return the Win32 error
// code (ERROR_SUCCESS when done).
#pragma once

#include "common/win/unique_handle.h"

#include <optional>
#include <string>

namespace engb {

// Both views of HKEY_LOCAL_MACHINE\SOFTWARE that the product reads.
constexpr REGSAM kView32 = KEY_WOW64_32KEY;

// Opens root\path; the error code is returned and *key stays empty on failure.
LONG OpenKey(HKEY root, const wchar_t* path, REGSAM access, unique_hkey* key);

// Reads a value as it is stored, as UTF-16 text, into a buffer of maxBytes
// bytes (like RegQueryValueExW with that size: a longer value is a failure).
// Types are not checked. The text ends at the first NUL.
std::optional<std::wstring> QueryString(HKEY key, const wchar_t* name, DWORD maxBytes);
std::optional<DWORD> QueryDword(HKEY key, const wchar_t* name);

// Reads a string value in the ANSI code page, as RegQueryValueExA delivers it
// into a buffer of maxBytes bytes: exactly the bytes it reports, the
// terminator included when the value has one.
std::optional<std::string> QueryNarrowString(HKEY key, const char* name, DWORD maxBytes);

// Creates root\path, or opens it when it exists (non-volatile).
LONG CreateKey(HKEY root, const wchar_t* path, REGSAM access, unique_hkey* key);

// REG_SZ from narrow text in the ANSI code page, stored with its terminator.
LONG SetNarrowString(HKEY key, const char* name, const char* text);
LONG SetDword(HKEY key, const wchar_t* name, DWORD value);

// Convenience: open HKLM\path in the 32-bit view for reading, then query.
std::optional<std::wstring> ReadHklmString32(const wchar_t* path, const wchar_t* name, DWORD maxBytes);
std::optional<DWORD> ReadHklmDword32(const wchar_t* path, const wchar_t* name);

}  // namespace engb
