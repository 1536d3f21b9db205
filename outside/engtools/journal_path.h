// Where the Engtools stand-in journals its calls.
#pragma once

#include <string>

namespace engtools {

std::wstring JournalPath();

// Positions of the tables that the product does not use: journaled, so that
// a call at a wrong position shows up in the journal.
long UnusedPosition(const char* table, int position);

}  // namespace engtools
