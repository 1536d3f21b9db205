// The workstation-lock watcher: a thread that locks the workstation each time
// another process of the product signals the named auto-reset event
// "Global\_ZELTO_LOCK_WORKSTATION_", until its stop event is set.
//
// Life: Start creates the two events on its first run and the thread on every
// run that finds none running; Stop sets the stop event and waits a limited
// time for the thread. The destructor stops it with the 1000 ms limit.
#pragma once

#include "common/win/unique_handle.h"

#include <functional>
#include <string>

namespace engb::tray {

inline constexpr wchar_t kLockWorkstationEvent[] = L"Global\\_ZELTO_LOCK_WORKSTATION_";
inline constexpr DWORD kLockWatcherStopWaitMs = 1000;

class CWorkstationLockWatcher {
 public:
  // lock runs on the watcher's thread for every signal of the event named
  // eventName.
  explicit CWorkstationLockWatcher(std::function<void()> lock, std::wstring eventName = kLockWorkstationEvent);
  ~CWorkstationLockWatcher();
  CWorkstationLockWatcher(const CWorkstationLockWatcher&) = delete;
  CWorkstationLockWatcher& operator=(const CWorkstationLockWatcher&) = delete;

  bool Start();
  void Stop(DWORD waitMs);
  bool running() const;

 private:
  static DWORD WINAPI Run(void* self);

  std::function<void()> lock_;
  const std::wstring eventName_;
  unique_handle lockEvent_;
  unique_handle stopEvent_;
  unique_handle thread_;
};

}  // namespace engb::tray
