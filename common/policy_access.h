// How the programs open the policy database: every use constructs its own
// CPolicyDB with the access code, a mode and this busy time-out.
//
// The access code is a setting ("PolicyAccessCode" under the product key)
// with the product's fixed code as its default; the policy database library
// checks the code it is given against the same setting.
#pragma once

#include <string>

namespace engb {

inline constexpr wchar_t kValuePolicyAccessCode[] = L"PolicyAccessCode";
inline constexpr char kDefaultPolicyAccessCode[] = "80976";

// How long a policy database call waits for another writer.
inline constexpr int kPolicyBusyTimeoutMs = 1000;

// The "PolicyAccessCode" value (as UTF-8), or the default when it is absent
// or empty.
std::string PolicyAccessCode();

}  // namespace engb
