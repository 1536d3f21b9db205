/*
 * Converts text between UTF-16 and UTF-8 and writes finished lines to the standard streams. Each
 * conversion calls its Windows function twice, first to measure and then to fill a string of that
 * size. The two print functions share one helper, whose line feed stays a single byte only after
 * the streams were switched to binary mode.
 */
#include "tools/kivsim/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace engb::kivsim {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  // The explicit length leaves the terminator out of n, so L"é" gives 2. A failed measurement
  // gives 0 and ends as an empty string.
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  }
  return text;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
  return args;
}

void UseBinaryOutput() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

namespace {

void Print(std::FILE* stream, const std::string& text) {
  // Written by size, so text with an embedded null character is not cut short.
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void PrintOut(const std::string& text) { Print(stdout, text); }
void PrintError(const std::string& text) { Print(stderr, text); }

}  // namespace engb::kivsim
