// The user's shell folders that proxy detection reads and writes.
#pragma once

#include <string>

namespace engb::detect {

// The roaming application-data folder (browser profiles), without a
// trailing backslash; empty when unknown.
std::wstring RoamingAppDataFolder();

// The local application-data folder, created when missing, without a
// trailing backslash; empty when unknown.
std::wstring LocalAppDataFolder();

// path names an existing folder.
bool IsFolder(const std::wstring& path);

// The name of the first entry matching pattern (such as "opera*.ini") in
// folder (with or without a trailing backslash), "." and ".." left out;
// empty when there is none.
std::wstring FirstEntry(const std::wstring& folder, const wchar_t* pattern);

}  // namespace engb::detect
