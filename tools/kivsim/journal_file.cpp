#include "tools/kivsim/journal_file.h"

#include "common/win/unique_handle.h"

namespace engb::kivsim {

namespace {

unique_file OpenForAppend(const std::wstring& path) {
  return unique_file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

bool JournalFile::Writable() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<bool>(OpenForAppend(path_));
}

bool JournalFile::Append(const JournalRecord& record) {
  const std::string line = JournalLine(record) + "\n";
  std::lock_guard<std::mutex> guard(lock_);
  ++lines_;
  const unique_file file = OpenForAppend(path_);
  DWORD written = 0;
  return file && ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
         written == line.size();
}

unsigned JournalFile::lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

}  // namespace engb::kivsim
