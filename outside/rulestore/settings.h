// Settings of the policy database library: registry values under the product
// key (HKLM, 32-bit view) and the defaults that apply when a value is absent
// or empty.
#pragma once

#include "common/policy_access.h"

namespace rulestore {

// REG_SZ: the access code a CPolicyDB must be constructed with. The programs
// read the same setting (common/policy_access.h).
inline constexpr auto& kAccessCodeSetting = engb::kValuePolicyAccessCode;
inline constexpr auto& kDefaultAccessCode = engb::kDefaultPolicyAccessCode;

// REG_SZ: the database file.
inline constexpr wchar_t kDatabasePathSetting[] = L"PolicyDatabase";
inline constexpr wchar_t kDefaultDatabaseFile[] = L"policy.db";  // in CFilePaths::GetDataFolder()

// Busy time-out when a caller passes none (0 or less), in milliseconds.
inline constexpr int kDefaultBusyTimeoutMs = 1000;

}  // namespace rulestore
