// The tables of the policy database. The schema version is kept in SQLite's
// user_version; 0 means a new, empty file.
#pragma once

#include <sqlite3.h>

namespace rulestore {

inline constexpr int kSchemaVersion = 1;

// The file's schema version, or -1 when it cannot be read.
int SchemaVersion(sqlite3* db);

// Switches a new file to WAL and creates the tables (once, under the write
// lock, so writers that start together do it once). True when the file has
// the current schema afterwards.
bool PrepareSchema(sqlite3* db);

// Deletes every row of every table (inside the caller's transaction).
bool DeleteAllContent(sqlite3* db);

}  // namespace rulestore
