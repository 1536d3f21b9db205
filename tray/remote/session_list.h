// The session dialog's list: which remote-support sessions are open on this
// device, and the texts of their rows.
#pragma once

#include "tray/remote/reporting_connection.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The descriptors to show: obtains the reporting interface when it is not
// held (without one the list is empty), reads the sessions, and keeps those
// that a fresh CIslWebApi reports as active (descriptors without field 3
// stay, but are never shown).
std::vector<std::string> BuildSessionList(CReportingConnection& reporting, void* caller,
                                          const std::atomic<bool>* abortFlag);

// One row of the list view: name, start time, duration. The last two are
// empty when the descriptor has no connection start (and the start time
// also when it cannot be shown as local time).
struct SessionRow {
  std::wstring name;
  std::wstring started;
  std::wstring duration;
};

// The rows of the usable descriptors, in list order; now is the current
// time in seconds since 1970.
std::vector<SessionRow> SessionRows(const std::vector<std::string>& descriptors, std::int64_t now);

// A time (seconds since 1970) as local time in the C run-time's ctime form
// ("Wed Jan 02 02:03:55 1980", without ctime's line feed); nothing when the
// run-time cannot convert it.
std::optional<std::wstring> StartTimeText(std::int64_t time);
