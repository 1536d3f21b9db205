#include "outside/rulestore/core/backup_command_line.h"

namespace rulestore {

std::wstring QuoteArgument(std::wstring_view value) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : value) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only in front of a quote: there they are doubled,
    // and the quote itself gets one more.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');  // in front of the closing quote
  quoted.push_back(L'"');
  return quoted;
}

std::wstring BackupUiParameters(std::wstring_view accountUser, int deviceId, std::wstring_view deviceName) {
  return L"-account " + QuoteArgument(accountUser) + L" -deviceid " + std::to_wstring(deviceId) +
         L" -devicename " + QuoteArgument(deviceName);
}

}  // namespace rulestore
