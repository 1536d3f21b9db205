// Opening the policy database for a caller: the access code and the file
// come from the library's settings (store_settings.h).
#pragma once

#include "outside/rulestore/sqlite_db.h"

namespace rulestore {

// A connection for a caller that holds accessCode, or null: wrong code,
// unknown mode, or a file that cannot be opened. Mode 1 reads only and needs
// an existing database; mode 2 creates the file, its folder and the tables
// when they are missing. busyTimeoutMs <= 0 takes the default.
SqliteConnection OpenPolicyDatabase(const char* accessCode, int mode, int busyTimeoutMs);

}  // namespace rulestore
