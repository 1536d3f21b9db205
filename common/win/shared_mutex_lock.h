// Holds a named mutex that several processes of the product share, for one
// scope.
//
// The mutex is created (or opened, asking only for the rights CSecAttrib
// grants other accounts) with the shared mutex security attributes, and
// waited for at most the given time; a lock that is not owned simply says
// so, nothing is reported. The destructor releases an owned mutex and closes
// the handle. Ownership is per thread and nests: a thread that already holds
// the mutex through another lock object gets it again at once.
#pragma once

#include "common/win/unique_handle.h"

namespace engb {

class SharedMutexLock {
 public:
  SharedMutexLock(const wchar_t* name, DWORD timeoutMs);
  ~SharedMutexLock();
  SharedMutexLock(const SharedMutexLock&) = delete;
  SharedMutexLock& operator=(const SharedMutexLock&) = delete;

  // True when this object holds the mutex.
  bool owned() const { return owned_; }

 private:
  unique_handle mutex_;
  bool owned_ = false;
};

}  // namespace engb
