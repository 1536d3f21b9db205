#include "outside/engtools/normalised_path.h"

#include "outside/engtools/core/trust_path.h"

#include <windows.h>

namespace engtools {
namespace {

// Runs a call that fills a buffer of n characters and returns the length
// written, or the size needed (with terminator) when the buffer is short.
template <typename Call>
std::wstring Grow(Call call) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::wstring();
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n, L'\0');
  }
  return std::wstring();
}

}  // namespace

std::wstring NormaliseForTrust(const std::wstring& path) {
  if (!IsAbsoluteDriveOrUncPath(path)) return std::wstring();
  const std::wstring full =
      Grow([&](wchar_t* buffer, DWORD chars) { return ::GetFullPathNameW(path.c_str(), chars, buffer, nullptr); });
  if (full.empty()) return std::wstring();
  // Only an existing path has a long form; otherwise the full path stands.
  std::wstring longForm =
      Grow([&](wchar_t* buffer, DWORD chars) { return ::GetLongPathNameW(full.c_str(), buffer, chars); });
  if (longForm.empty()) longForm = full;
  const int chars = static_cast<int>(longForm.size());
  std::wstring upper(longForm.size(), L'\0');
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, longForm.c_str(), chars, upper.data(), chars, nullptr,
                      nullptr, 0) != chars) {
    return std::wstring();
  }
  return upper;
}

}  // namespace engtools
