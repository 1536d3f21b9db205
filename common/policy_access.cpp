/*
 * Reads the access code from HKLM's 32-bit view, so 32-bit and 64-bit processes find the same
 * value.
 */
#include "common/policy_access.h"

#include "common/install_locations.h"
#include "common/win/registry.h"
#include "common/win/text_convert.h"

namespace engb {

std::string PolicyAccessCode() {
  const auto code = ReadHklmString32(GetProductRegistryKey(), kValuePolicyAccessCode, 1024 * sizeof(wchar_t));
  return code && !code->empty() ? Utf8FromWide(*code) : std::string(kDefaultPolicyAccessCode);
}

}  // namespace engb
