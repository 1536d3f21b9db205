// The platform-free rules of the shared log file: the fixed-width columns of
// the line prefix, the size rule, the mutex name of a redirected log and the
// clean-up of message text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engb::logfmt {

// Size limits of the log file, in bytes.
inline constexpr std::uint32_t kSizeLimit = 0x500000;       // 5 MiB
inline constexpr std::uint32_t kSizeLimitDebug = 0xA00000;  // 10 MiB, with the debug switch
inline constexpr std::size_t kColumnWidth = 8;

// A prefix column: padded with blanks to 8 characters, cut to 8 (written
// with NarrowText, common/core/narrow_text.h).
std::wstring FixedColumn(std::wstring_view text);

// The program column from the executable's full path: the file name after
// the last backslash, cut at its last dot, as a fixed column.
std::wstring ProgramColumn(std::wstring_view modulePath);

// The mutex name that guards a log at path: "Global\" followed by the path
// with every backslash replaced by an underscore.
std::wstring MutexNameForPath(std::wstring_view path);

// What to do with the existing log file before appending one message.
enum class FileAction {
  Append,                // keep the file, no header
  AppendWithHeader,      // new or empty file: header line first
  RestartWithHeader,     // over the limit: delete it, then header line first
};
FileAction DecideFileAction(bool exists, std::uint32_t sizeLow, bool debugSize);

// Date and time field of the prefix: "MM/DD/YY HH:MM:SS".
std::string DateTimeField(int year, int month, int day, int hour, int minute, int second);

// Replaces carriage returns and line feeds by blanks, so that one message is
// one line and every line of the file starts with the prefix.
void FlattenLineBreaks(std::string& text);

}  // namespace engb::logfmt
