// The form in which the trust check compares paths: absolute, with "." and
// ".." resolved, separators made backslashes and trailing dots and blanks
// trimmed the way Windows opens files (GetFullPathNameW), short 8.3 names
// expanded where the path exists (GetLongPathNameW), and upper-cased with
// the invariant culture so that the rule's comparison ignores the case of
// every letter, not only ASCII ones.
#pragma once

#include <string>

namespace engtools {

// Empty when the input is not an absolute drive or UNC path or a step fails.
std::wstring NormaliseForTrust(const std::wstring& path);

}  // namespace engtools
