/*
 * Switches request timing on or off from a registry setting and writes the collected totals to the
 * file it names.
 */
#include "bridge/channel/phase_times_file.h"

#include "common/core/phase_timer.h"
#include "common/install_locations.h"
#include "common/win/registry.h"
#include "common/win/unique_handle.h"

namespace engb::channel {

std::wstring StartPhaseTimes() {
  const auto path = ReadHklmString32(GetProductRegistryKey(), kPhaseTimesFileSetting, 1024 * sizeof(wchar_t));
  const bool on = path && !path->empty();
  // Set in both cases, so a restart after the value was removed also turns off timers left on by
  // an earlier run.
  phases::SetPhaseTimersEnabled(on);
  return on ? *path : std::wstring();
}

bool WritePhaseTimes(const std::wstring& path) {
  if (path.empty()) return false;
  const std::string text = phases::FormatTotals(phases::Snapshot());
  unique_file file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  // A partial write counts as a failure: the result is true only when the whole text went out.
  return file && ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

}  // namespace engb::channel
