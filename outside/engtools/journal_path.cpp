/*
 * Picks the journal file for this library's entries and answers calls at unused table positions
 * with an entry naming the position, then E_NOTIMPL.
 */
#include "outside/engtools/journal_path.h"

#include "common/outside/corekit.h"
#include "outside/engtools/settings.h"
#include "outside/support/journal.h"
#include "outside/support/journal_path.h"
#include "outside/support/standin_settings.h"

namespace engtools {

std::wstring JournalPath() { return standin::JournalPath(kJournal, L"engtools.jsonl"); }

long UnusedPosition(const char* table, int position) {
  standin::JournalEntry("unused").Add("table", table).Add("position", position).AppendTo(JournalPath());
  return E_NOTIMPL;
}

}  // namespace engtools
