/*
 * Converts text in two passes over the Win32 code-page calls: the first call measures the result,
 * the second fills a string of exactly that size.
 */
#include "common/win/text_convert.h"

#include <windows.h>

#include <climits>

namespace engb {

std::string Utf8FromWide(std::wstring_view wide) {
  // The API rejects a zero length, and a size above INT_MAX would not survive the cast to int;
  // both give an empty result.
  if (wide.empty() || wide.size() > INT_MAX) return std::string();
  const int length = static_cast<int>(wide.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), n, nullptr, nullptr);
  return text;
}

namespace {

std::wstring WideFrom(UINT codePage, std::string_view narrow) {
  if (narrow.empty() || narrow.size() > INT_MAX) return std::wstring();
  const int length = static_cast<int>(narrow.size());
  const int n = ::MultiByteToWideChar(codePage, 0, narrow.data(), length, nullptr, 0);
  if (n <= 0) return std::wstring();
  // With an explicit input length, n counts no terminating NUL, so the string's size is right
  // without trimming.
  std::wstring text(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, narrow.data(), length, text.data(), n);
  return text;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) { return WideFrom(CP_UTF8, utf8); }

std::wstring WideFromAnsi(std::string_view ansi) { return WideFrom(CP_ACP, ansi); }

}  // namespace engb
