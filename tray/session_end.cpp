#include "tray/session_end.h"

#include "common/install_locations.h"
#include "common/win/registry.h"
#include "common/win/unique_handle.h"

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
  const auto path = JournalPath();
  if (!path) return FALSE;
  unique_file file(::CreateFileW(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return FALSE;
  char line[96];
  const int length = std::snprintf(line, sizeof(line), "{\"op\":\"ExitWindowsEx\",\"flags\":%u,\"reason\":%lu}\r\n",
                                   flags, static_cast<unsigned long>(reason));
  DWORD written = 0;
  return ::WriteFile(file.get(), line, static_cast<DWORD>(length), &written, nullptr) &&
         written == static_cast<DWORD>(length);
}

}  // namespace

ui::ExitWindowsFunction SessionEndCall() { return JournalPath() ? &JournalSessionEnd : &::ExitWindowsEx; }

}  // namespace engb::tray
