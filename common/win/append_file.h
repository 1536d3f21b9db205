// Appending a record to a file that other threads and processes append to
// at the same time (journals, records of launches).
//
// Windows appends through an append-only handle atomically; Wine finds the
// end of the file and writes there in two steps, so two writers can land on
// the same offset and one record is lost. Each append therefore holds an
// exclusive byte-range lock, far beyond any data, while it writes. The lock
// goes with the handle: a writer that dies cannot keep it.
#pragma once

#include <string>
#include <string_view>

namespace engb {

// Appends bytes to the file at path (created when absent) in one write.
// False when the file cannot be opened or locked, or the write falls short.
bool AppendToFile(const std::wstring& path, std::string_view bytes);

}  // namespace engb
