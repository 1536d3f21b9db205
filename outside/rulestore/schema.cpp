/*
 * Creates the tables of the policy database, reports the schema version and empties the tables on
 * request. The version lives in SQLite's user_version, which is 0 in a new file and is set in the
 * same transaction that creates the tables. PrepareSchema therefore has to succeed before
 * DeleteAllContent can find its tables.
 */
#include "outside/rulestore/schema.h"

#include "outside/rulestore/sqlite_db.h"

namespace rulestore {
namespace {

// Executed in order, so an index comes after its table. CHECK (id = 1) limits a table to one row,
// and a column without NOT NULL holds an optional value. AUTOINCREMENT keeps seq rising even after
// the rows are deleted, so log numbers are not reused after a reload.
constexpr const char* kTables[] = {
    "CREATE TABLE account(id INTEGER PRIMARY KEY CHECK (id = 1), account_id INTEGER NOT NULL, name TEXT NOT NULL)",
    "CREATE TABLE policy(id INTEGER PRIMARY KEY, name TEXT NOT NULL, in_force INTEGER NOT NULL,"
    " verify_clients INTEGER NOT NULL, proxy_mode INTEGER NOT NULL, proxy_source INTEGER NOT NULL,"
    " proxy_server TEXT NOT NULL, proxy_port INTEGER NOT NULL, proxy_auth_type INTEGER NOT NULL,"
    " proxy_auth_required INTEGER NOT NULL, proxy_username TEXT NOT NULL, proxy_password_sealed BLOB,"
    " proxy_script TEXT NOT NULL, proxy_browser INTEGER NOT NULL)",
    "CREATE TABLE device(id INTEGER PRIMARY KEY, uid TEXT, host_name TEXT NOT NULL, display_name TEXT,"
    " group_name TEXT, allow_remote INTEGER NOT NULL)",
    // role: 'this', 'master' or 'other'
    "CREATE TABLE device_role(role TEXT PRIMARY KEY, device_id INTEGER NOT NULL)",
    "CREATE TABLE service(id INTEGER PRIMARY KEY, name TEXT NOT NULL, installed INTEGER NOT NULL,"
    " enabled INTEGER NOT NULL)",
    "CREATE TABLE service_config(service_id INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,"
    " PRIMARY KEY (service_id, name))",
    "CREATE TABLE global_config(id INTEGER PRIMARY KEY, value TEXT NOT NULL)",
    // name: 'locale_id', 'support_display_available'
    "CREATE TABLE device_setting(name TEXT PRIMARY KEY, value INTEGER NOT NULL)",
    "CREATE TABLE remote_control(id INTEGER PRIMARY KEY CHECK (id = 1), text TEXT,"
    " time_limit_seconds INTEGER NOT NULL)",
    "CREATE TABLE restart_policy(id INTEGER PRIMARY KEY CHECK (id = 1), mode INTEGER NOT NULL,"
    " minutes INTEGER NOT NULL, seconds INTEGER NOT NULL)",
    "CREATE TABLE subservice_version(id INTEGER PRIMARY KEY, major INTEGER NOT NULL, minor INTEGER NOT NULL,"
    " build INTEGER NOT NULL, revision INTEGER NOT NULL, patch INTEGER NOT NULL, date INTEGER)",
    "CREATE TABLE alert_rule(id INTEGER PRIMARY KEY, name TEXT NOT NULL, event_type_id INTEGER NOT NULL,"
    " suppression_minutes INTEGER NOT NULL, time_window_minutes INTEGER NOT NULL, monitored_categories TEXT,"
    " auto_acknowledge INTEGER NOT NULL)",
    "CREATE INDEX alert_rule_by_event_type ON alert_rule(event_type_id)",
    "CREATE TABLE alert_log(seq INTEGER PRIMARY KEY AUTOINCREMENT, rule_id INTEGER NOT NULL,"
    " event_type_id INTEGER NOT NULL, text TEXT NOT NULL, time INTEGER NOT NULL, device_id INTEGER)",
    "CREATE INDEX alert_log_by_rule ON alert_log(rule_id, time)",
    "CREATE INDEX alert_log_by_event_type ON alert_log(event_type_id)",
    "CREATE TABLE scan_summary(id INTEGER PRIMARY KEY CHECK (id = 1), time INTEGER NOT NULL,"
    " infections INTEGER NOT NULL)",
    "CREATE TABLE auth_log(seq INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER NOT NULL, time INTEGER NOT NULL,"
    " text TEXT NOT NULL)",
    "CREATE TABLE login_detail(user_name TEXT PRIMARY KEY, browser_path TEXT NOT NULL)",
    "CREATE TABLE backup_account(id INTEGER PRIMARY KEY CHECK (id = 1), user_name TEXT NOT NULL,"
    " password_iterations INTEGER, password_salt BLOB, password_hash BLOB)",
    "CREATE TABLE backup_allowed_user(seq INTEGER PRIMARY KEY, user_name TEXT NOT NULL)",
    "CREATE TABLE backup_device(seq INTEGER PRIMARY KEY, device_id INTEGER NOT NULL UNIQUE, name TEXT NOT NULL,"
    " last_backup INTEGER)",
    "CREATE TABLE remote_session(seq INTEGER PRIMARY KEY, descriptor TEXT NOT NULL)",
};

// Names every table created above. A new table needs an entry here too, or its old rows would
// survive a Load. No foreign keys are declared, so the order is free.
constexpr const char* kClearTables[] = {
    "DELETE FROM account",        "DELETE FROM policy",           "DELETE FROM device",
    "DELETE FROM device_role",    "DELETE FROM service",          "DELETE FROM service_config",
    "DELETE FROM global_config",  "DELETE FROM device_setting",   "DELETE FROM remote_control",
    "DELETE FROM restart_policy", "DELETE FROM subservice_version", "DELETE FROM alert_rule",
    "DELETE FROM alert_log",      "DELETE FROM scan_summary",     "DELETE FROM auth_log",
    "DELETE FROM login_detail",   "DELETE FROM backup_account",   "DELETE FROM backup_allowed_user",
    "DELETE FROM backup_device",  "DELETE FROM remote_session",
};

bool InWalMode(sqlite3* db) {
  Statement mode(db, "PRAGMA journal_mode");
  return mode.Row() && mode.Text(0) == "wal";
}

}  // namespace

// Returns -1 when the version cannot be read, which is distinct from the 0 of a new file.
int SchemaVersion(sqlite3* db) {
  Statement version(db, "PRAGMA user_version");
  return version.Row() ? version.Int(0) : -1;
}

// Version 1 returns at once, 0 leads to creation, and anything else, such as 2 or -1, is refused
// without changes.
bool PrepareSchema(sqlite3* db) {
  int version = SchemaVersion(db);
  if (version == kSchemaVersion) return true;
  if (version != 0) return false;  // unreadable, or made by another version
  // WAL is a property of the file; switching needs no other connection in it.
  if (!InWalMode(db)) {
    Statement wal(db, "PRAGMA journal_mode=WAL");
    if (!wal.Row() || wal.Text(0) != "wal") return false;
  }
  WriteTransaction transaction(db);
  if (!transaction.ok()) return false;
  // Read again under the write lock: if another process created the schema in the meantime,
  // running the CREATE statements would fail on existing tables.
  version = SchemaVersion(db);  // another writer may have been first
  if (version == kSchemaVersion) return true;
  if (version != 0) return false;
  for (const char* sql : kTables) {
    if (!Exec(db, sql)) return false;
  }
  static_assert(kSchemaVersion == 1, "the version below is the schema's");
  // Version and tables are committed together, so a failure on the way leaves the file at version
  // 0 and the next call starts over.
  return Exec(db, "PRAGMA user_version=1") && transaction.Commit();
}

// Stops at the first failure with the earlier tables already emptied, so the caller must hold a
// transaction that it can roll back, as CPolicyStoreAdmin::Load does.
bool DeleteAllContent(sqlite3* db) {
  for (const char* sql : kClearTables) {
    if (!Exec(db, sql)) return false;
  }
  return true;
}

}  // namespace rulestore
