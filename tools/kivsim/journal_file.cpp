/*
 * Appends journal records to a file, with one mutex guarding both the appends and the line count.
 */
#include "tools/kivsim/journal_file.h"

#include "common/win/append_file.h"

namespace engb::kivsim {

bool JournalFile::Writable() const {
  std::lock_guard<std::mutex> guard(lock_);
  return AppendToFile(path_, {});  // creates the file, writes nothing
}

bool JournalFile::Append(const JournalRecord& record) {
  // Formatted before the lock is taken, so other threads wait only for the append.
  const std::string line = JournalLine(record) + "\n";
  std::lock_guard<std::mutex> guard(lock_);
  ++lines_;
  return AppendToFile(path_, line);
}

unsigned JournalFile::lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

}  // namespace engb::kivsim
