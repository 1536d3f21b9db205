/*
 * Computes the pieces of a log line's prefix, the name of the log's mutex and the choice between
 * appending and restarting, as pure functions of their arguments.
 */
#include "common/core/log_format.h"

#include <cstdio>

namespace engb::logfmt {

std::wstring FixedColumn(std::wstring_view text) {
  std::wstring column(text.substr(0, kColumnWidth));
  column.resize(kColumnWidth, L' ');
  return column;
}

std::wstring ProgramColumn(std::wstring_view modulePath) {
  const size_t slash = modulePath.rfind(L'\\');
  std::wstring_view name = slash == std::wstring_view::npos ? modulePath : modulePath.substr(slash + 1);
  const size_t dot = name.rfind(L'.');
  // Only the last dot counts: "C:\Apps\tray.exe" gives "tray" and four blanks, while "a.b.exe"
  // keeps "a.b".
  if (dot != std::wstring_view::npos) name = name.substr(0, dot);
  return FixedColumn(name);
}

std::wstring MutexNameForPath(std::wstring_view path) {
  std::wstring name = L"Global\\";
  name.reserve(name.size() + path.size());
  // Windows allows no backslash in an object name after the "Global\" prefix.
  for (wchar_t c : path) name.push_back(c == L'\\' ? L'_' : c);
  return name;
}

FileAction DecideFileAction(bool exists, std::uint32_t sizeLow, bool debugSize) {
  if (!exists) return FileAction::AppendWithHeader;
  // A file of exactly the limit is still appended to; one byte more restarts it.
  if (sizeLow > (debugSize ? kSizeLimitDebug : kSizeLimit)) return FileAction::RestartWithHeader;
  return sizeLow == 0 ? FileAction::AppendWithHeader : FileAction::Append;
}

std::string DateTimeField(int year, int month, int day, int hour, int minute, int second) {
  char field[32];
  // The remainders hold every non-negative value to two digits, so the year 2024 is written as 24.
  std::snprintf(field, sizeof field, "%02d/%02d/%02d %02d:%02d:%02d", month % 100, day % 100,
                year % 100, hour % 100, minute % 100, second % 100);
  return field;
}

void FlattenLineBreaks(std::string& text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
}

}  // namespace engb::logfmt
