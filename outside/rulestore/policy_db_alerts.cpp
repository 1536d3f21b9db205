// CPolicyDB: alert rules and the alert log, the last scan, the restart
// settings and the authentication log.
#include "common/outside/rulestore.h"

#include "common/win/text_convert.h"
#include "outside/rulestore/sqlite_db.h"

#include <cstring>
#include <ctime>
#include <memory>

using engb::WideFromUtf8;
using rulestore::Statement;

namespace {

// Reads the columns in the order that RULE_COLUMNS lists them; the two have to change together.
void FillRule(const Statement& row, CAlertEventType& rule) {
  rule = CAlertEventType();
  rule.Set(row.Int(0), WideFromUtf8(row.Text(1)).c_str(), static_cast<short>(row.Int(2)), row.Int(3), row.Int(4));
  // NULL categories reach the rule as a null pointer, not as an empty text, so the two cases stay
  // apart.
  const std::optional<std::string> categories = row.OptText(5);
  rule.SetMonitoredCategories(categories ? categories->c_str() : nullptr);
  rule.SetAutoAcknowledge(row.Int(6) != 0);
}

// A macro rather than a constant, because the queries below join it to their FROM clause as
// adjacent string literals at compile time.
#define RULE_COLUMNS \
  "SELECT id, name, event_type_id, suppression_minutes, time_window_minutes, monitored_categories, auto_acknowledge"

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

// Appends to rules without clearing it. The pointers are owning, so the caller has to free the
// records. The result says whether this call added at least one, whatever the vector held before;
// an unknown column name gives false.
bool CPolicyDB::GetAlertEventTypes(std::vector<CAlertEventType*>& rules, const char* column, int value) {
  if (m_pDb == nullptr || column == nullptr) return false;
  // The column picks one of two fixed queries; it never becomes SQL text.
  const char* sql = nullptr;
  if (std::strcmp(column, "event_type_id") == 0) {
    sql = RULE_COLUMNS " FROM alert_rule WHERE event_type_id = ? ORDER BY id";
  } else if (std::strcmp(column, "id") == 0) {
    sql = RULE_COLUMNS " FROM alert_rule WHERE id = ?";
  } else {
    return false;
  }
  // Both queries have exactly one parameter, so the same Bind serves either of them.
  Statement row(m_pDb, sql);
  row.Bind(value);
  bool found = false;
  while (row.Row()) {
    auto rule = std::make_unique<CAlertEventType>();
    FillRule(row, *rule);
    rules.push_back(rule.release());
    found = true;
  }
  return found;
}

bool CPolicyDB::GetAlertEventType(CAlertEventType& rule, int ruleId) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, RULE_COLUMNS " FROM alert_rule WHERE id = ?");
  row.Bind(ruleId);
  if (!row.Row()) return false;
  FillRule(row, rule);
  return true;
}

// The time of the latest log entry for the rule, or -1 when there is none or the database is
// closed.
std::int64_t CPolicyDB::GetAlertCheckTime(int ruleId) {
  if (m_pDb == nullptr) return -1;
  Statement row(m_pDb, "SELECT MAX(time) FROM alert_log WHERE rule_id = ?");
  row.Bind(ruleId);
  // MAX over no rows still returns one row, holding NULL, so the NULL test is what detects a rule
  // without entries.
  if (!row.Row() || row.IsNull(0)) return -1;
  return row.Int64(0);
}

// Needs a database that is open for writing. Two fields of the entry may hold -1 and are then
// filled in here: the device id with this device, the time with the current time.
bool CPolicyDB::AddAlertLog(const CAlertLog& entry) {
  if (!Writable()) return false;
  std::optional<int> deviceId;
  if (entry.GetDeviceId() != -1) {
    deviceId = entry.GetDeviceId();
  } else {
    CDevice thisDevice;
    // When this device is not known either, deviceId stays empty and the entry is still logged.
    if (GetThisDevice(thisDevice)) deviceId = thisDevice.GetId();
  }
  Statement insert(m_pDb, "INSERT INTO alert_log(rule_id, event_type_id, text, time, device_id) VALUES (?, ?, ?, ?, ?)");
  insert.Bind(entry.GetAlertRuleId())
      .Bind(static_cast<int>(entry.GetEventTypeId()))
      .Bind(entry.GetText())
      .Bind(entry.GetTime() == -1 ? Now() : entry.GetTime())
      .Bind(deviceId);
  return insert.Run();
}

// A ruleId of -1 returns the entries of all rules, in seq order. As with the rules, records are
// appended and belong to the caller, and false means that none was found.
bool CPolicyDB::GetAlertLogs(std::vector<CAlertLog*>& entries, int ruleId) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb,
                "SELECT rule_id, event_type_id, text, time, device_id FROM alert_log"
                " WHERE ?1 = -1 OR rule_id = ?1 ORDER BY seq");
  row.Bind(ruleId);
  bool found = false;
  while (row.Row()) {
    auto entry = std::make_unique<CAlertLog>();
    // A NULL device comes back as -1, the same value that AddAlertLog takes to mean no device was
    // given.
    entry->Set(row.Int(0), static_cast<short>(row.Int(1)), row.Text(2).c_str(), row.Int64(3),
               row.IsNull(4) ? -1 : row.Int(4));
    entries.push_back(entry.release());
    found = true;
  }
  return found;
}

// Looks at the whole log without a time limit, so one old entry of this type is enough for true.
bool CPolicyDB::DidWeSendThisTypeOfAlert(int eventTypeId) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT EXISTS (SELECT 1 FROM alert_log WHERE event_type_id = ?)");
  row.Bind(eventTypeId);
  // EXISTS yields one row holding 0 or 1, so the value has to be read as well; getting a row alone
  // says nothing.
  return row.Row() && row.Int(0) != 0;
}

// One rule with the flag set is enough, even when other rules for the same event type have it off.
bool CPolicyDB::IsAutoAcknowledgeEnabled(int eventTypeId) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT EXISTS (SELECT 1 FROM alert_rule WHERE event_type_id = ? AND auto_acknowledge <> 0)");
  row.Bind(eventTypeId);
  return row.Row() && row.Int(0) != 0;
}

bool CPolicyDB::GetLastScanSummary(CLastScanSummary& summary) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT time, infections FROM scan_summary");
  if (!row.Row()) return false;
  summary.Set(row.Int64(0), row.Int(1));
  return true;
}

bool CPolicyDB::SetLastScanSummary(const CLastScanSummary& summary) {
  if (!Writable()) return false;
  // The id is fixed at 1 so that, with id unique in the table, a new summary replaces the previous
  // one. GetLastScanSummary relies on this when it reads the first row without a condition.
  Statement upsert(m_pDb, "INSERT OR REPLACE INTO scan_summary(id, time, infections) VALUES (1, ?, ?)");
  upsert.Bind(summary.GetScanTime()).Bind(summary.GetInfections());
  return upsert.Run();
}

bool CPolicyDB::GetRestartPolicySettings(CRestartPolicySettings& settings) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT mode, minutes, seconds FROM restart_policy");
  if (!row.Row()) return false;
  // The casts cut minutes and seconds to 16 bits, so stored values have to lie in 0 to 65535 to
  // come through unchanged.
  settings.Set(row.Int(0), static_cast<unsigned short>(row.Int(1)), static_cast<unsigned short>(row.Int(2)));
  return true;
}

bool CPolicyDB::GetAuthLog(CAuthLog& entry, int type) {
  if (m_pDb == nullptr) return false;
  // Takes the newest entry of the type; where two share the same second, the higher seq wins.
  Statement row(m_pDb, "SELECT time, text FROM auth_log WHERE type = ? ORDER BY time DESC, seq DESC LIMIT 1");
  row.Bind(type);
  if (!row.Row()) return false;
  entry.Set(type, row.Int64(0), row.Text(1).c_str());
  return true;
}
