#include "outside/engtools/core/trust_path.h"

namespace engtools {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t FoldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool IsDotSegment(std::wstring_view segment) { return segment == L"." || segment == L".."; }

// Length of the root ("X:\" or "\\server\share\"), 0 when there is none.
// Within the root either separator counts.
std::size_t RootLength(std::wstring_view path) {
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) return 3;
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  std::size_t pos = 2;
  for (int part = 0; part < 2; ++part) {  // server, then share
    const std::size_t start = pos;
    while (pos < path.size() && !IsSeparator(path[pos])) ++pos;
    const std::wstring_view name = path.substr(start, pos - start);
    if (name.empty() || IsDotSegment(name) || name == L"?") return 0;
    if (pos == path.size()) return part == 1 ? pos : 0;  // "\\server\share" without a final separator
    ++pos;
  }
  return pos;
}

// A normalised absolute path: a root, then segments separated by single
// backslashes, none of them empty (a final backslash is allowed when
// allowTrailingSeparator), "." or "..".
bool IsCleanAbsolutePath(std::wstring_view path, bool allowTrailingSeparator) {
  if (path.find(L'/') != std::wstring_view::npos) return false;
  std::size_t pos = RootLength(path);
  if (pos == 0) return false;
  while (pos < path.size()) {
    const std::size_t end = path.find(L'\\', pos);
    const std::size_t length = end == std::wstring_view::npos ? path.size() - pos : end - pos;
    const std::wstring_view segment = path.substr(pos, length);
    if (segment.empty() || IsDotSegment(segment)) return false;
    if (end == std::wstring_view::npos) break;
    pos = end + 1;
    if (pos == path.size() && !allowTrailingSeparator) return false;
  }
  return true;
}

bool StartsWithFolded(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

bool IsAbsoluteDriveOrUncPath(std::wstring_view path) { return RootLength(path) != 0; }

bool IsInsideFolder(std::wstring_view path, std::wstring_view folder) {
  if (!IsCleanAbsolutePath(path, false) || !IsCleanAbsolutePath(folder, true)) return false;
  std::wstring prefix(folder);
  if (prefix.back() != L'\\') prefix += L'\\';
  // The file itself lies after the folder's separator: a path that only
  // shares a prefix with the folder name ("C:\AVX\" for "C:\AV") stops short
  // of that separator.
  return path.size() > prefix.size() && StartsWithFolded(path, prefix);
}

bool IsInsideAnyFolder(std::wstring_view path, const std::vector<std::wstring>& folders) {
  for (const auto& folder : folders) {
    if (IsInsideFolder(path, folder)) return true;
  }
  return false;
}

}  // namespace engtools
