/*
 * Replaces a zero time-out with the 30000 ms default and accepts HTTP 200 and 206.
 */
#include "tray/proxy/core/download_rules.h"

namespace engb::detect {

unsigned long ScriptTimeoutMs(unsigned long requestedMs) {
  return requestedMs != 0 ? requestedMs : kDefaultScriptTimeoutMs;
}

bool IsScriptHttpStatus(long status) { return status == 200 || status == 206; }

}  // namespace engb::detect
