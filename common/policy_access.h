// How the programs open the policy database: the access code every
// CPolicyDB is constructed with, and the busy time-out they pass.
//
// The access code is a setting under the product key (the library checks
// the same value), with the product's code as the default.
#pragma once

#include <string>

namespace engb {

// REG_SZ under the product key; absent or empty: kDefaultPolicyAccessCode.
inline constexpr wchar_t kPolicyAccessCodeSetting[] = L"PolicyAccessCode";
inline constexpr char kDefaultPolicyAccessCode[] = "80976";

// Milliseconds a policy database call waits for another writer.
inline constexpr int kPolicyDbBusyTimeoutMs = 1000;

}  // namespace engb

// The access code to construct a CPolicyDB with.
std::string PolicyAccessCode();
