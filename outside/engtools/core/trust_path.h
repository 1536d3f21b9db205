// The path rule of the trust check: an image file is trusted when its full,
// normalised path lies inside one of the trusted folders.
//
// Paths here are wide texts as Windows spells them. The rule itself needs no
// operating system; normalising (GetFullPathNameW and friends) and folding
// non-ASCII letters are the caller's part, and the rule refuses whatever a
// normaliser would have left behind: relative paths, device paths
// ("\\?\", "\\.\"), "." and ".." segments, empty segments, forward slashes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engtools {

// "X:\..." or "\\server\share\..." with either separator; not a device path.
bool IsAbsoluteDriveOrUncPath(std::wstring_view path);

// path lies strictly inside folder: both are absolute drive or UNC paths with
// backslashes only and clean segments, and path starts with the folder
// (trailing backslash optional) followed by a backslash and at least one
// further segment. ASCII letters compare without regard to case.
bool IsInsideFolder(std::wstring_view path, std::wstring_view folder);

// IsInsideFolder for any of the folders.
bool IsInsideAnyFolder(std::wstring_view path, const std::vector<std::wstring>& folders);

}  // namespace engtools
