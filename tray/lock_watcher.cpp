/*
 * Runs a callback on a thread of its own whenever a named event is signalled. Start must have both
 * events ready before it creates the thread, because Run reads their handles once, at its
 * beginning.
 */
#include "tray/lock_watcher.h"

#include "common/sec_attrib.h"

namespace engb::tray {

CWorkstationLockWatcher::CWorkstationLockWatcher(std::function<void()> lock, std::wstring eventName)
    : lock_(std::move(lock)), eventName_(std::move(eventName)) {}

CWorkstationLockWatcher::~CWorkstationLockWatcher() { Stop(kLockWatcherStopWaitMs); }

bool CWorkstationLockWatcher::running() const {
  // A thread handle becomes signalled when its thread ends, so a zero wait that times out means it
  // still runs.
  return thread_ && ::WaitForSingleObject(thread_.get(), 0) == WAIT_TIMEOUT;
}

bool CWorkstationLockWatcher::Start() {
  if (running()) return true;
  if (!lockEvent_) {
    lockEvent_.reset(::CreateEventExW(CSecAttrib::Shared(CSecAttrib::Kind::Event).get(), eventName_.c_str(), 0,
                                      CSecAttrib::UserRights(CSecAttrib::Kind::Event)));
  }
  // Manual reset: the event stays set after a Stop, and without the reset below a new thread would
  // end at its first wait.
  if (!stopEvent_) stopEvent_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!lockEvent_ || !stopEvent_) return false;
  ::ResetEvent(stopEvent_.get());
  thread_.reset(::CreateThread(nullptr, 0, &CWorkstationLockWatcher::Run, this, 0, nullptr));
  return static_cast<bool>(thread_);
}

void CWorkstationLockWatcher::Stop(DWORD waitMs) {
  if (!thread_) return;
  ::SetEvent(stopEvent_.get());
  if (::WaitForSingleObject(thread_.get(), waitMs) == WAIT_OBJECT_0) {
    thread_.reset();
    return;
  }
  // Still waiting on the events: leave them open for it rather than close
  // handles under a running wait.
  thread_.release();
  lockEvent_.release();
  stopEvent_.release();
}

DWORD WINAPI CWorkstationLockWatcher::Run(void* self) {
  auto* watcher = static_cast<CWorkstationLockWatcher*>(self);
  // The stop event comes first because the lowest signalled index is reported: with both set, the
  // loop ends without another lock.
  HANDLE waits[2] = {watcher->stopEvent_.get(), watcher->lockEvent_.get()};
  while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    if (watcher->lock_) watcher->lock_();
  }
  return 0;
}

}  // namespace engb::tray
