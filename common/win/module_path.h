// Full path of a loaded module (null: the running executable), without the
// 260-character limit; empty when it cannot be read.
#pragma once

#include <windows.h>

#include <string>

namespace engb {

std::wstring GetModulePath(HMODULE module = nullptr);

// The folder of a path including its last backslash; empty when there is none.
std::wstring FolderOf(const std::wstring& path);

}  // namespace engb
