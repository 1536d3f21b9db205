/*
 * Chooses between ExitWindowsEx and a journal writer of the same signature, so the caller can use
 * either through one pointer.
 */
#include "tray/session_end.h"

#include "common/install_locations.h"
#include "common/win/append_file.h"
#include "common/win/registry.h"

#include <cstdio>
#include <optional>
#include <string>

namespace engb::tray {
namespace {

constexpr DWORD kMaxPathBytes = MAX_PATH * sizeof(wchar_t);

std::optional<std::wstring> JournalPath() {
  auto path = ReadHklmString32(GetProductRegistryKey(), kSettingSessionEndJournal, kMaxPathBytes);
  if (!path || path->empty()) return std::nullopt;
  return path;
}

BOOL WINAPI JournalSessionEnd(UINT flags, DWORD reason) {
  // A plain function pointer carries no path, so the setting is read again at the call; if it is
  // gone by then, nothing is written and the result is FALSE.
  const auto path = JournalPath();
  if (!path) return FALSE;
  // The longest line takes 63 characters, 43 fixed ones and two numbers of up to ten digits, so it
  // is not cut.
  char line[96];
  const int length = std::snprintf(line, sizeof(line), "{\"op\":\"ExitWindowsEx\",\"flags\":%u,\"reason\":%lu}\r\n",
                                   flags, static_cast<unsigned long>(reason));
  return AppendToFile(*path, std::string_view(line, static_cast<size_t>(length))) ? TRUE : FALSE;
}

}  // namespace

ui::ExitWindowsFunction SessionEndCall() { return JournalPath() ? &JournalSessionEnd : &::ExitWindowsEx; }

}  // namespace engb::tray
