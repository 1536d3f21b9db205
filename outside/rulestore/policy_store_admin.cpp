/*
 * Replaces the whole content of the policy database with a document, or reads it back into one.
 * Load works on a copy of the document: ProtectSecrets seals or hashes its clear passwords, then
 * one write transaction clears the tables and the Load helpers insert the rows. Dump opens the
 * database for reading and lets DumpContent fill a fresh document inside one read transaction.
 * Inserts and queries go through Sql, which shares the caller's error string and turns later calls
 * into no-ops after the first failure, so the helpers need not test each step.
 */
#include "outside/rulestore/policy_store_admin.h"

#include "outside/rulestore/password_hash.h"
#include "outside/rulestore/schema.h"
#include "outside/rulestore/secret_seal.h"
#include "outside/rulestore/sqlite_db.h"
#include "outside/rulestore/store_access.h"

#include <algorithm>
#include <functional>
#include <map>

using rulestore::PolicyDocument;
using rulestore::Statement;

namespace {

// Shared by Load and Dump. A failed open yields just an empty connection with no reason attached,
// so the text lists the possible causes.
constexpr char kCannotOpen[] =
    "cannot open the policy database (wrong access code, or the file cannot be opened or created)";

// Runs statements in turn; the first failure is kept with SQLite's reason.
class Sql {
 public:
  // The error string doubles as the state of the run, so it must be empty here; text left from an
  // earlier call would make every Run and Rows return false at once.
  Sql(sqlite3* db, std::string& error) : db_(db), error_(error) {}

  bool Run(const char* sql, const std::function<void(Statement&)>& bind, const std::string& what) {
    // After a failure nothing more is executed, so a helper can issue all its inserts and ask ok()
    // once at the end.
    if (!error_.empty()) return false;
    Statement statement(db_, sql);
    bind(statement);
    if (statement.Run()) return true;
    // The message is fetched right after the failing step, because the next call on the same
    // connection may replace it.
    return Fail(what + ": " + sqlite3_errmsg(db_));
  }

  // Calls each(row) for every row of a query.
  bool Rows(const char* sql, const std::function<void(const Statement&)>& each) {
    if (!error_.empty()) return false;
    Statement statement(db_, sql);
    while (statement.Row()) each(statement);
    // Row() returns false both at the end of the rows and on an error, so Failed() has to tell the
    // two apart. Rows handed out before the error have already reached the callback.
    if (statement.Failed()) return Fail(std::string("reading: ") + sqlite3_errmsg(db_));
    return true;
  }

  // Keeps the first reason, since later ones would be mere consequences. The result is always
  // false, so callers can write "return Fail(...)".
  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    return false;
  }
  bool ok() const { return error_.empty(); }

 private:
  // Borrowed from the connection in Load or Dump, which must outlive this object.
  sqlite3* db_;
  std::string& error_;
};

void Wipe(std::string& secret) { std::fill(secret.begin(), secret.end(), '\0'); }

// Seals clear proxy passwords and hashes the clear online-backup password,
// before the write lock is taken: hashing takes a while, and other writers
// wait meanwhile. Afterwards the document holds no clear secret.
bool ProtectSecrets(PolicyDocument& doc, std::string& error) {
  for (auto& p : doc.policies) {
    const std::string what = "policy " + std::to_string(p.id);
    // A clear password takes precedence over a sealed one in the same policy: when sealing yields
    // data, it overwrites passwordSealed below.
    if (p.proxy.password) {
      std::vector<unsigned char> sealed;
      // An empty clear password is not sealed. It leaves the vector empty, and passwordSealed then
      // stays as the document had it.
      if (!p.proxy.password->empty() && !rulestore::SealSecret(*p.proxy.password, sealed)) {
        error = what + ": cannot seal the proxy password";
        return false;
      }
      Wipe(*p.proxy.password);
      p.proxy.password.reset();
      if (!sealed.empty()) p.proxy.passwordSealed = std::move(sealed);
    } else if (p.proxy.passwordSealed) {
      // A document that already carries a sealed password, such as one from Dump, is tried out
      // here. One sealed where this machine cannot open it is refused before any row is deleted,
      // instead of being stored unusable.
      std::string check;
      if (!rulestore::UnsealSecret(*p.proxy.passwordSealed, check)) {
        error = what + ": the sealed proxy password does not open on this machine";
        return false;
      }
      Wipe(check);
    }
  }
  // Without a clear password the account keeps the hash it came with, or none at all.
  if (auto& a = doc.backupAccount; a && a->password) {
    rulestore::PasswordHash hash;
    const bool hashed = rulestore::HashNewPassword(*a->password, hash);
    // Wiped and reset before the result is examined, so the clear text goes on both the success
    // and the failure path.
    Wipe(*a->password);
    a->password.reset();
    if (!hashed) {
      error = "online backup: cannot hash the password";
      return false;
    }
    a->passwordHash = std::move(hash);
  }
  return true;
}

// Inserts one row per policy. Bind takes no index: values fill the question marks in call order,
// so the chain must follow the column list exactly, and a new column needs its place in the list,
// the placeholders, the chain and the query in DumpContent.
bool LoadPolicies(Sql& sql, const PolicyDocument& doc) {
  for (const auto& p : doc.policies) {
    // The optional is flattened to an empty vector when there is no sealed password. The vector is
    // declared outside the lambda so that it lives until Run has executed the statement.
    const std::vector<unsigned char> sealed = p.proxy.passwordSealed.value_or(std::vector<unsigned char>());
    sql.Run("INSERT INTO policy(id, name, in_force, verify_clients, proxy_mode, proxy_source, proxy_server,"
            " proxy_port, proxy_auth_type, proxy_auth_required, proxy_username, proxy_password_sealed, proxy_script,"
            " proxy_browser) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            [&](Statement& s) {
              s.Bind(p.id).Bind(p.name).Bind(p.inForce ? 1 : 0).Bind(p.verifyClients ? 1 : 0).Bind(p.proxy.mode);
              s.Bind(p.proxy.source).Bind(p.proxy.server).Bind(p.proxy.port).Bind(p.proxy.authType);
              s.Bind(p.proxy.authRequired ? 1 : 0).Bind(p.proxy.username).Bind(sealed).Bind(p.proxy.script);
              s.Bind(p.proxy.browser);
            },
            "policy " + std::to_string(p.id));
  }
  return sql.ok();
}

bool LoadDevices(Sql& sql, const PolicyDocument& doc) {
  // The account table admits a single row, whose id must be 1, so the account's own number goes
  // into account_id.
  if (doc.account) {
    sql.Run("INSERT INTO account(id, account_id, name) VALUES (1, ?, ?)",
            [&](Statement& s) { s.Bind(doc.account->id).Bind(doc.account->name); }, "account");
  }
  for (const auto& d : doc.devices) {
    sql.Run("INSERT INTO device(id, uid, host_name, display_name, group_name, allow_remote) VALUES (?, ?, ?, ?, ?, ?)",
            [&](Statement& s) {
              s.Bind(d.id).Bind(d.uid).Bind(d.hostName).Bind(d.displayName).Bind(d.groupName);
              s.Bind(d.allowRemoteConnection);
            },
            "device " + std::to_string(d.id));
  }
  // A role without a device gets no row, and Dump then leaves that optional unset. With thisDevice
  // 4, masterAgent 9 and no otherAgent, the table holds ("this", 4) and ("master", 9).
  for (const auto& [role, id] : {std::pair<const char*, std::optional<int>>{"this", doc.thisDevice},
                                 {"master", doc.masterAgent},
                                 {"other", doc.otherAgent}}) {
    if (!id) continue;
    // The init-captures make copies because C++17 does not let a lambda capture structured
    // bindings directly.
    sql.Run("INSERT INTO device_role(role, device_id) VALUES (?, ?)",
            [&, role = role, id = id](Statement& s) { s.Bind(role).Bind(*id); }, std::string("device role ") + role);
  }
  return sql.ok();
}

bool LoadServices(Sql& sql, const PolicyDocument& doc) {
  for (const auto& v : doc.services) {
    sql.Run("INSERT INTO service(id, name, installed, enabled) VALUES (?, ?, ?, ?)",
            [&](Statement& s) { s.Bind(v.id).Bind(v.name).Bind(v.installed ? 1 : 0).Bind(v.enabled ? 1 : 0); },
            "service " + std::to_string(v.id));
  }
  for (const auto& c : doc.serviceConfiguration) {
    sql.Run("INSERT INTO service_config(service_id, name, value) VALUES (?, ?, ?)",
            [&](Statement& s) { s.Bind(c.serviceId).Bind(c.name).Bind(c.value); }, "service configuration " + c.name);
  }
  for (const auto& c : doc.globalConfiguration) {
    sql.Run("INSERT INTO global_config(id, value) VALUES (?, ?)", [&](Statement& s) { s.Bind(c.id).Bind(c.value); },
            "global configuration " + std::to_string(c.id));
  }
  // An absent locale id leaves no row, while the support display flag below is written in any case
  // as 0 or 1.
  if (doc.localeId) {
    sql.Run("INSERT INTO device_setting(name, value) VALUES ('locale_id', ?)",
            [&](Statement& s) { s.Bind(*doc.localeId); }, "locale id");
  }
  sql.Run("INSERT INTO device_setting(name, value) VALUES ('support_display_available', ?)",
          [&](Statement& s) { s.Bind(doc.supportDisplayAvailable ? 1 : 0); }, "support display");
  // Like the restart policy, this is optional and limited to one row by its table; no row means
  // that the document had no such setting.
  if (const auto& r = doc.remoteControl) {
    sql.Run("INSERT INTO remote_control(id, text, time_limit_seconds) VALUES (1, ?, ?)",
            [&](Statement& s) { s.Bind(r->text).Bind(r->timeLimitSeconds); }, "remote control");
  }
  if (const auto& r = doc.restartPolicy) {
    sql.Run("INSERT INTO restart_policy(id, mode, minutes, seconds) VALUES (1, ?, ?, ?)",
            [&](Statement& s) { s.Bind(r->mode).Bind(r->minutes).Bind(r->seconds); }, "restart policy");
  }
  for (const auto& v : doc.subserviceVersions) {
    sql.Run("INSERT INTO subservice_version(id, major, minor, build, revision, patch, date)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            [&](Statement& s) {
              s.Bind(v.id).Bind(v.major).Bind(v.minor).Bind(v.build).Bind(v.revision).Bind(v.patch).Bind(v.date);
            },
            "subservice version " + std::to_string(v.id));
  }
  return sql.ok();
}

bool LoadAlerts(Sql& sql, const PolicyDocument& doc) {
  // A log entry in the document names just its rule, but the table also stores the event type. The
  // rules are therefore inserted first, and this map is filled along the way: if rule 7 has event
  // type 3, a log entry of rule 7 is stored with event_type_id 3.
  std::map<int, int> eventTypeOfRule;
  for (const auto& r : doc.alertRules) {
    eventTypeOfRule[r.id] = r.eventTypeId;
    sql.Run("INSERT INTO alert_rule(id, name, event_type_id, suppression_minutes, time_window_minutes,"
            " monitored_categories, auto_acknowledge) VALUES (?, ?, ?, ?, ?, ?, ?)",
            [&](Statement& s) {
              s.Bind(r.id).Bind(r.name).Bind(r.eventTypeId).Bind(r.suppressionMinutes).Bind(r.timeWindowMinutes);
              s.Bind(r.monitoredCategories).Bind(r.autoAcknowledge ? 1 : 0);
            },
            "alert rule " + std::to_string(r.id));
  }
  for (const auto& a : doc.alertLog) {
    sql.Run("INSERT INTO alert_log(rule_id, event_type_id, text, time, device_id) VALUES (?, ?, ?, ?, ?)",
            [&](Statement& s) {
              // The lookup with [] yields 0 for a rule id that the document does not define, so
              // such an entry is stored with event type 0.
              s.Bind(a.ruleId).Bind(eventTypeOfRule[a.ruleId]).Bind(a.text).Bind(a.time).Bind(a.deviceId);
            },
            "alert log");
  }
  // No scan in the document means no row, which differs from a scan that found 0 infections.
  if (const auto& scan = doc.lastScan) {
    sql.Run("INSERT INTO scan_summary(id, time, infections) VALUES (1, ?, ?)",
            [&](Statement& s) { s.Bind(scan->time).Bind(scan->infections); }, "last scan");
  }
  for (const auto& a : doc.authLog) {
    sql.Run("INSERT INTO auth_log(type, time, text) VALUES (?, ?, ?)",
            [&](Statement& s) { s.Bind(a.type).Bind(a.time).Bind(a.text); }, "auth log");
  }
  return sql.ok();
}

bool LoadBackup(Sql& sql, const PolicyDocument& doc) {
  for (const auto& l : doc.loginDetails) {
    sql.Run("INSERT INTO login_detail(user_name, browser_path) VALUES (?, ?)",
            [&](Statement& s) { s.Bind(l.user).Bind(l.browserPath); }, "login details of " + l.user);
  }
  if (const auto& a = doc.backupAccount) {
    // Iterations, salt and hash are written together or are all NULL; Dump relies on this when it
    // tests the iterations column alone.
    const std::optional<rulestore::PasswordHash>& hash = a->passwordHash;
    sql.Run("INSERT INTO backup_account(id, user_name, password_iterations, password_salt, password_hash)"
            " VALUES (1, ?, ?, ?, ?)",
            [&](Statement& s) {
              s.Bind(a->user);
              if (hash) s.Bind(hash->iterations).Bind(hash->salt).Bind(hash->hash);
              else s.BindNull().BindNull().BindNull();
            },
            "online backup account");
    // Allowed users belong to the account, so they are stored, and later read back, just when
    // there is one. Their order in the document is kept through the seq column.
    for (const auto& user : a->allowedUsers) {
      sql.Run("INSERT INTO backup_allowed_user(user_name) VALUES (?)", [&](Statement& s) { s.Bind(user); },
              "online backup user " + user);
    }
  }
  for (const auto& d : doc.backupDevices) {
    sql.Run("INSERT INTO backup_device(device_id, name, last_backup) VALUES (?, ?, ?)",
            [&](Statement& s) { s.Bind(d.deviceId).Bind(d.name).Bind(d.lastBackup); },
            "online backup device " + std::to_string(d.deviceId));
  }
  for (const auto& descriptor : doc.remoteSessions) {
    sql.Run("INSERT INTO remote_session(descriptor) VALUES (?)", [&](Statement& s) { s.Bind(descriptor); },
            "remote session");
  }
  return sql.ok();
}

// Keeps NULL apart from a stored 0, which is a valid time.
std::optional<std::int64_t> OptInt64(const Statement& row, int column) {
  if (row.IsNull(column)) return std::nullopt;
  return row.Int64(column);
}

// Reads the tables back into the document, mirroring the Load helpers. The results of Rows are
// ignored because Sql remembers the first failure and skips the remaining queries; Dump checks
// ok() afterwards. Lists are sorted by key or by seq, so equal content gives an equal document.
// Queries without ORDER BY read single-row tables or assign rows by name, where order does not
// matter.
void DumpContent(Sql& sql, PolicyDocument& doc) {
  sql.Rows("SELECT account_id, name FROM account",
           [&](const Statement& r) { doc.account = rulestore::AccountDoc{r.Int(0), r.Text(1)}; });
  sql.Rows("SELECT id, name, in_force, verify_clients, proxy_mode, proxy_source, proxy_server, proxy_port,"
           " proxy_auth_type, proxy_auth_required, proxy_username, proxy_password_sealed, proxy_script, proxy_browser"
           " FROM policy ORDER BY id",
           [&](const Statement& r) {
             // Column numbers are positions in the SELECT above, counted from 0, so inserting a
             // column in the middle shifts the ones after it.
             rulestore::PolicyDoc p;
             p.id = r.Int(0);
             p.name = r.Text(1);
             p.inForce = r.Int(2) != 0;
             p.verifyClients = r.Int(3) != 0;
             p.proxy.mode = r.Int(4);
             p.proxy.source = r.Int(5);
             p.proxy.server = r.Text(6);
             p.proxy.port = r.Int(7);
             p.proxy.authType = r.Int(8);
             p.proxy.authRequired = r.Int(9) != 0;
             p.proxy.username = r.Text(10);
             // The password comes back still sealed, and NULL leaves the optional unset.
             if (!r.IsNull(11)) p.proxy.passwordSealed = r.Blob(11);
             p.proxy.script = r.Text(12);
             p.proxy.browser = r.Int(13);
             doc.policies.push_back(std::move(p));
           });
  sql.Rows("SELECT id, uid, host_name, display_name, group_name, allow_remote FROM device ORDER BY id",
           [&](const Statement& r) {
             doc.devices.push_back({r.Int(0), r.OptText(1), r.Text(2), r.OptText(3), r.OptText(4), r.Int(5)});
           });
  sql.Rows("SELECT role, device_id FROM device_role", [&](const Statement& r) {
    const std::string role = r.Text(0);
    // Roles other than these three are ignored, as are unknown names in device_setting below.
    if (role == "this") doc.thisDevice = r.Int(1);
    if (role == "master") doc.masterAgent = r.Int(1);
    if (role == "other") doc.otherAgent = r.Int(1);
  });
  sql.Rows("SELECT id, name, installed, enabled FROM service ORDER BY id", [&](const Statement& r) {
    doc.services.push_back({r.Int(0), r.Text(1), r.Int(2) != 0, r.Int(3) != 0});
  });
  sql.Rows("SELECT service_id, name, value FROM service_config ORDER BY service_id, name",
           [&](const Statement& r) { doc.serviceConfiguration.push_back({r.Int(0), r.Text(1), r.Text(2)}); });
  sql.Rows("SELECT id, value FROM global_config ORDER BY id",
           [&](const Statement& r) { doc.globalConfiguration.push_back({r.Int(0), r.Text(1)}); });
  sql.Rows("SELECT name, value FROM device_setting", [&](const Statement& r) {
    const std::string name = r.Text(0);
    if (name == "locale_id") doc.localeId = r.Int(1);
    if (name == "support_display_available") doc.supportDisplayAvailable = r.Int(1) != 0;
  });
  sql.Rows("SELECT text, time_limit_seconds FROM remote_control",
           [&](const Statement& r) { doc.remoteControl = rulestore::RemoteControlDoc{r.OptText(0), r.Int(1)}; });
  sql.Rows("SELECT mode, minutes, seconds FROM restart_policy", [&](const Statement& r) {
    doc.restartPolicy = rulestore::RestartPolicyDoc{r.Int(0), r.Int(1), r.Int(2)};
  });
  sql.Rows("SELECT id, major, minor, build, revision, patch, date FROM subservice_version ORDER BY id",
           [&](const Statement& r) {
             doc.subserviceVersions.push_back(
                 {r.Int(0), r.Int(1), r.Int(2), r.Int(3), r.Int(4), r.Int(5), OptInt64(r, 6)});
           });
  sql.Rows("SELECT id, name, event_type_id, suppression_minutes, time_window_minutes, monitored_categories,"
           " auto_acknowledge FROM alert_rule ORDER BY id",
           [&](const Statement& r) {
             doc.alertRules.push_back({r.Int(0), r.Text(1), r.Int(2), r.Int(3), r.Int(4), r.OptText(5), r.Int(6) != 0});
           });
  // The stored event type is not read back, since Load derives it again from the rule. Ordering by
  // seq returns the entries in the order in which they were inserted.
  sql.Rows("SELECT rule_id, text, time, device_id FROM alert_log ORDER BY seq", [&](const Statement& r) {
    rulestore::AlertLogDoc a{r.Int(0), r.Text(1), r.Int64(2), std::nullopt};
    // NULL means an entry without a device; device 0 would be kept as a real id.
    if (!r.IsNull(3)) a.deviceId = r.Int(3);
    doc.alertLog.push_back(std::move(a));
  });
  sql.Rows("SELECT time, infections FROM scan_summary",
           [&](const Statement& r) { doc.lastScan = rulestore::ScanSummaryDoc{r.Int64(0), r.Int(1)}; });
  sql.Rows("SELECT type, time, text FROM auth_log ORDER BY seq",
           [&](const Statement& r) { doc.authLog.push_back({r.Int(0), r.Int64(1), r.Text(2)}); });
  sql.Rows("SELECT user_name, browser_path FROM login_detail ORDER BY user_name",
           [&](const Statement& r) { doc.loginDetails.push_back({r.Text(0), r.Text(1)}); });
  sql.Rows("SELECT user_name, password_iterations, password_salt, password_hash FROM backup_account",
           [&](const Statement& r) {
             rulestore::BackupAccountDoc a;
             a.user = r.Text(0);
             // One NULL test decides for all three password columns, as LoadBackup writes them as
             // a unit.
             if (!r.IsNull(1)) a.passwordHash = rulestore::PasswordHash{r.Int(1), r.Blob(2), r.Blob(3)};
             doc.backupAccount = std::move(a);
           });
  // Must follow the account query, because the users are appended to the account object that it
  // creates.
  if (doc.backupAccount) {
    sql.Rows("SELECT user_name FROM backup_allowed_user ORDER BY seq",
             [&](const Statement& r) { doc.backupAccount->allowedUsers.push_back(r.Text(0)); });
  }
  sql.Rows("SELECT device_id, name, last_backup FROM backup_device ORDER BY seq",
           [&](const Statement& r) { doc.backupDevices.push_back({r.Int(0), r.Text(1), OptInt64(r, 2)}); });
  sql.Rows("SELECT descriptor FROM remote_session ORDER BY seq",
           [&](const Statement& r) { doc.remoteSessions.push_back(r.Text(0)); });
}

}  // namespace

bool CPolicyStoreAdmin::Load(const char* accessCode, const PolicyDocument& original, std::string& error) {
  error.clear();
  // The connection is declared before the transaction and is therefore destroyed after it, so a
  // rollback on an early return still finds the database open.
  rulestore::SqliteConnection db = rulestore::OpenPolicyDatabase(accessCode, kPolicyDbWrite, 0);
  if (!db) {
    error = kCannotOpen;
    return false;
  }
  // ProtectSecrets changes the document it is given, so it gets a copy and the caller's document
  // stays as it was.
  PolicyDocument doc = original;
  if (!ProtectSecrets(doc, error)) return false;
  rulestore::WriteTransaction transaction(db.get());
  if (!transaction.ok()) {
    error = std::string("cannot lock the policy database: ") + sqlite3_errmsg(db.get());
    return false;
  }
  // At this point error is still empty, as Sql requires, because each earlier failure has already
  // returned.
  Sql sql(db.get(), error);
  // Clearing happens inside the transaction: if it or a later insert fails, the rollback brings
  // the deleted rows back.
  if (!rulestore::DeleteAllContent(db.get())) return sql.Fail(std::string("clearing: ") + sqlite3_errmsg(db.get()));
  // The || chain stops at the first group that fails, whose reason is already in error.
  if (!LoadPolicies(sql, doc) || !LoadDevices(sql, doc) || !LoadServices(sql, doc) || !LoadAlerts(sql, doc) ||
      !LoadBackup(sql, doc)) {
    return false;  // the transaction rolls back
  }
  // A load counts as done only after the commit, which can itself fail.
  if (!transaction.Commit()) return sql.Fail(std::string("committing: ") + sqlite3_errmsg(db.get()));
  return true;
}

bool CPolicyStoreAdmin::Dump(const char* accessCode, PolicyDocument& doc, std::string& error) {
  error.clear();
  // Content from an earlier use is dropped before anything can fail. After a failure in the middle
  // of reading, the document holds what was read so far, so callers must check the result.
  doc = PolicyDocument();
  rulestore::SqliteConnection db = rulestore::OpenPolicyDatabase(accessCode, kPolicyDbRead, 0);
  if (!db) {
    error = kCannotOpen;
    return false;
  }
  // One read transaction: a consistent picture while writers go on.
  if (!rulestore::Exec(db.get(), "BEGIN")) {
    error = std::string("cannot read the policy database: ") + sqlite3_errmsg(db.get());
    return false;
  }
  Sql sql(db.get(), error);
  // A plain BEGIN is deferred in SQLite, so the snapshot is fixed by the first SELECT in here and
  // the later ones see the same state.
  DumpContent(sql, doc);
  // Nothing was written, so this just ends the read transaction and its result does not affect the
  // outcome.
  rulestore::Exec(db.get(), "COMMIT");
  return sql.ok();
}
