// Settings of the policy database library: registry values under the product
// key (HKLM, 32-bit view) and the defaults that apply when a value is absent
// or empty.
#pragma once

#include "common/policy_access.h"

namespace rulestore {

// The access code a CPolicyDB must be constructed with is the setting of
// common/policy_access.h, shared with the programs.

// REG_SZ: the database file.
inline constexpr wchar_t kDatabasePathSetting[] = L"PolicyDatabase";
inline constexpr wchar_t kDefaultDatabaseFile[] = L"policy.db";  // in CFilePaths::GetDataFolder()

// Busy time-out when a caller passes none (0 or less), in milliseconds.
inline constexpr int kDefaultBusyTimeoutMs = 1000;

}  // namespace rulestore
