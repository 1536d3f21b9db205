#include "common/win/shared_mutex_lock.h"

#include "common/sec_attrib.h"

namespace engb {

SharedMutexLock::SharedMutexLock(const wchar_t* name, DWORD timeoutMs)
    : mutex_(::CreateMutexExW(CSecAttrib::Shared(CSecAttrib::Kind::Mutex).get(), name, 0,
                              CSecAttrib::UserRights(CSecAttrib::Kind::Mutex))) {
  if (!mutex_) return;
  // An abandoned mutex (its holder ended without releasing it) now belongs
  // to this thread like any other.
  const DWORD wait = ::WaitForSingleObject(mutex_.get(), timeoutMs);
  owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

SharedMutexLock::~SharedMutexLock() {
  if (owned_) ::ReleaseMutex(mutex_.get());
}

}  // namespace engb
