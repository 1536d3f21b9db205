#include "common/win/append_file.h"

#include "common/win/unique_handle.h"

namespace engb {
namespace {

// The locked byte: at 2^62, where no file of ours reaches, so the lock never
// stands in the way of a reader or of the write itself.
constexpr DWORD kLockOffsetHigh = 0x40000000;

class AppendLock {
 public:
  explicit AppendLock(HANDLE file) : file_(file) {
    at_.OffsetHigh = kLockOffsetHigh;
    held_ = ::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at_) != FALSE;
  }
  ~AppendLock() {
    if (held_) ::UnlockFileEx(file_, 0, 1, 0, &at_);
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE file_;
  OVERLAPPED at_{};
  bool held_ = false;
};

}  // namespace

bool AppendToFile(const std::wstring& path, std::string_view bytes) {
  // Read access only for the lock: writes through FILE_APPEND_DATA alone
  // always go to the end.
  unique_file file(::CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const AppendLock lock(file.get());
  if (!lock.held()) return false;
  DWORD written = 0;
  return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace engb
