/*
 * Finds the window by its title and reports success only when the send completes and the receiver
 * answers with a nonzero value.
 */
#include "bridge/avcontrol/client_manager.h"

#include "common/logging.h"

#include <windows.h>

#include <cstring>

bool PostToClientManager(short alertType, const char* text) {
  HWND window = ::FindWindowW(nullptr, kClientManagerWindow);
  if (window == nullptr) {
    LogMessage("CThreatDetectedFromKiv::PostToClientManager() ClientManager is not running");
    return false;
  }
  COPYDATASTRUCT data{};
  data.dwData = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(alertType));  // sign-extended
  // Null text is allowed and goes out as zero bytes; "ab" counts 3 with its terminator.
  data.cbData = text != nullptr ? static_cast<DWORD>(std::strlen(text) + 1) : 0;
  data.lpData = const_cast<char*>(text);
  DWORD_PTR answer = 0;
  // A zero return means a failed or timed-out send, and a zero answer means the receiver did not
  // accept the alert.
  if (::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                            kClientManagerSendTimeoutMs, &answer) == 0 ||
      answer == 0) {
    LogMessage("CThreatDetectedFromKiv::PostToClientManager(WM_COPYDATA) failed");
    return false;
  }
  return true;
}
