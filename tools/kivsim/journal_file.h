// kivsim's journal: one line (see core/journal_line.h) appended for every
// request that Kiv's server receives. Each line is written with one append
// to a file that is opened and closed again for it, so a reader never sees
// half a line and the file can be read, moved or removed between requests.
// Lines are appended to what an earlier run left.
#pragma once

#include "tools/kivsim/core/journal_line.h"

#include <mutex>
#include <string>

namespace engb::kivsim {

class JournalFile {
 public:
  explicit JournalFile(std::wstring path) : path_(std::move(path)) {}

  // True when the file can be opened for appending (it is created if needed).
  bool Writable() const;
  bool Append(const JournalRecord& record);
  unsigned lines() const;

 private:
  const std::wstring path_;
  mutable std::mutex lock_;
  unsigned lines_ = 0;
};

}  // namespace engb::kivsim
