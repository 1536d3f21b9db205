/*
 * Switches a process or one temporary thread to the service desktop: the window station is set
 * first, since OpenDesktopW looks the name up in the process's current station.
 */
#include "tools/support/service_desktop.h"

#include <windows.h>

#include <thread>

namespace engb::tools {

namespace {

struct StationHandle {
  HWINSTA handle;
  ~StationHandle() {
    if (handle != nullptr) ::CloseWindowStation(handle);
  }
};

}  // namespace

bool AttachToServiceDesktop() {
  HWINSTA station = ::OpenWindowStationW(kWineServiceStation, FALSE, GENERIC_ALL);
  if (station == nullptr || !::SetProcessWindowStation(station)) return false;
  HDESK desktop = ::OpenDesktopW(L"Default", 0, FALSE, GENERIC_ALL);
  return desktop != nullptr && ::SetThreadDesktop(desktop);
}

bool OnServiceDesktop(const std::function<void()>& f) {
  HWINSTA own = ::GetProcessWindowStation();
  StationHandle station{::OpenWindowStationW(kWineServiceStation, FALSE, GENERIC_ALL)};
  if (station.handle == nullptr) return false;
  bool ran = false;
  // A thread may only use a desktop of its process's window station: switch
  // the process over while the thread runs.
  if (::SetProcessWindowStation(station.handle)) {
    if (HDESK desktop = ::OpenDesktopW(L"Default", 0, FALSE, GENERIC_ALL)) {
      // SetThreadDesktop fails on a thread that already has windows, so f gets a new one. join
      // makes ran readable and ends the use of the desktop before it is closed; an exception
      // leaving f would end the process.
      std::thread([&] {
        if (::SetThreadDesktop(desktop)) {
          f();
          ran = true;
        }
      }).join();
      ::CloseDesktop(desktop);
    }
    ::SetProcessWindowStation(own);
  }
  return ran;
}

}  // namespace engb::tools
