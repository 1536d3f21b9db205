// Tray application: localized strings with inserts.
//
// Inserts in the resource library's strings are written with the escapes of
// core/resource_escapes.h ("[9737]1" for "%1"); only such strings are
// formatted here.
#pragma once

#include <windows.h>

// Loads string id from module (at most 2047 characters), decodes its escapes
// and formats it with FormatMessageW: %1 is the first insert, %2 the second
// and so on (insert types as the string gives them, "!d!" for numbers). True
// when text was produced. A missing string, or one without escapes, returns
// false and leaves output untouched.
bool LoadFormattedString(wchar_t* output, DWORD size, HMODULE module, UINT id, ...);
