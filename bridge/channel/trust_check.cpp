/*
 * Decides from a process id whether that process is accepted. It opens the process with limited
 * query rights, requires an elevated token, then resolves the full image path and asks
 * TrustedByAntivirus about that file. The first step that fails or cannot be carried out ends the
 * check with false.
 */
#include "bridge/channel/trust_check.h"

#include "bridge/channel/engtools_holder.h"
#include "common/logging.h"
#include "common/win/proc_address.h"
#include "common/win/unique_handle.h"

using engb::unique_handle;

namespace {

using QueryImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

}  // namespace

bool IsTrustedProcess(DWORD processId) {
  unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  unique_handle token;
  if (!process || !::OpenProcessToken(process.get(), TOKEN_QUERY, token.put())) {
    LogMessage("Unable to obtain process token");
    return false;
  }
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size)) {
    LogMessage("Unable to query process token");
    return false;
  }
  if (!elevation.TokenIsElevated) return false;

  static const auto queryImageName =
      engb::GetProc<QueryImageNameFn>(::GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW");
  wchar_t image[MAX_PATH] = L"";
  // Goes in as the buffer's capacity and comes back as the path's length. A path that does not fit
  // makes the query fail, so the process is rejected.
  DWORD chars = MAX_PATH;
  if (queryImageName == nullptr || !queryImageName(process.get(), 0, image, &chars)) {
    LogMessage("Unable to obtain process path");
    return false;
  }
  if (!TrustedByAntivirus(image)) {
    LogMessage("Invalid file - '%S'", image);
    return false;
  }
  return true;
}
