// kivsim's console: its arguments as UTF-8, and the lines it prints.
#pragma once

#include <string>
#include <vector>

namespace engb::kivsim {

std::string Utf8(const std::wstring& wide);
std::wstring Wide(const std::string& utf8);

// argv[1..argc-1] as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);

// Standard output and error in binary mode, so that a line ends with a line
// feed alone, as scripts on either side of Wine expect. Call it first.
void UseBinaryOutput();

// Writes text and a line break to standard output or standard error, and
// flushes it (a test or script may be reading a pipe).
void PrintOut(const std::string& text);
void PrintError(const std::string& text);

}  // namespace engb::kivsim
