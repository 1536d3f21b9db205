// Request phase times for measurement runs. When the product key's
// "RequestPhaseTimesFile" value names a file, the channel times the phases
// of every request it serves (log writes, crypto calls, socket sends, calls
// into the outside libraries, and the parsing and dispatch around them) and
// writes the table of means per kind of request to that file when it stops
// listening. Without the value the timers stay off and cost nothing worth
// measuring.
#pragma once

#include <string>

namespace engb::channel {

inline constexpr wchar_t kPhaseTimesFileSetting[] = L"RequestPhaseTimesFile";

// Reads the setting and switches the timers on or off to match. The file's
// path; empty when the timers are off.
std::wstring StartPhaseTimes();

// Replaces the file at path with the totals so far (CSV, see FormatTotals).
bool WritePhaseTimes(const std::wstring& path);

}  // namespace engb::channel
