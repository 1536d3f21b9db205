// How the programs open the policy database: every use constructs its own
// CPolicyDB with the access code, a mode and a busy time-out of 1000 ms.
//
// The access code is a setting under the product key ("PolicyAccessCode",
// 32-bit view) whose default is the product's code, so that the database
// library and its callers agree without a code built into the programs.
#pragma once

#include <string>

namespace engb {

inline constexpr wchar_t kPolicyAccessCodeSetting[] = L"PolicyAccessCode";
inline constexpr char kDefaultPolicyAccessCode[] = "80976";
inline constexpr int kPolicyDbBusyMs = 1000;

std::string PolicyAccessCode();

}  // namespace engb
