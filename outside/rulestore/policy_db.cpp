// CPolicyDB: opening and closing, the policy, the devices, the services and
// the configuration values.
#include "common/outside/rulestore.h"

#include "common/win/text_convert.h"
#include "outside/rulestore/core/utc_time.h"
#include "outside/rulestore/secret_seal.h"
#include "outside/rulestore/sqlite_db.h"
#include "outside/rulestore/store_access.h"

#include <algorithm>

using engb::WideFromUtf8;
using rulestore::Statement;

namespace {

// The indexes follow the column order of the SELECT in DeviceInRole, so a column added or moved
// there has to be changed here too. The device is reset first, which drops whatever it held
// before.
void FillDevice(const Statement& row, CDevice& device) {
  device = CDevice();
  device.SetId(row.Int(0));
  device.SetDeviceUid(row.Text(1).c_str());
  device.SetName(WideFromUtf8(row.Text(2)).c_str());
  device.SetDisplayTexts(WideFromUtf8(row.Text(3)).c_str(), WideFromUtf8(row.Text(4)).c_str());
  device.SetAllowRemoteConnection(static_cast<short>(row.Int(5)));
}

// Finds the device that holds the given role by joining device_role to device. False when the role
// has no row or names a device that does not exist; device is then left as it was.
bool DeviceInRole(sqlite3* db, const char* role, CDevice& device) {
  Statement row(db,
                "SELECT d.id, d.uid, d.host_name, d.display_name, d.group_name, d.allow_remote"
                " FROM device_role r JOIN device d ON d.id = r.device_id WHERE r.role = ?");
  row.Bind(role);
  if (!row.Row()) return false;
  FillDevice(row, device);
  return true;
}

// A device setting stored as a number; nothing when absent.
std::optional<std::int64_t> DeviceSetting(sqlite3* db, const char* name) {
  Statement row(db, "SELECT value FROM device_setting WHERE name = ?");
  row.Bind(name);
  if (!row.Row()) return std::nullopt;
  return row.Int64(0);
}

}  // namespace

CPolicyDB::CPolicyDB(const char* accessCode, int mode, int busyTimeoutMs) {
  // The connection is held as a raw pointer from here on, and CloseDB takes it back into an owning
  // object. When opening fails the pointer stays null, which the methods below test before they
  // query.
  m_pDb = rulestore::OpenPolicyDatabase(accessCode, mode, busyTimeoutMs).release();
  if (m_pDb != nullptr) m_nMode = mode;
}

CPolicyDB::~CPolicyDB() { CloseDB(); }

void CPolicyDB::CloseDB() {
  // The local owner closes the connection when it goes out of scope, after both members have been
  // reset, so later calls find a null pointer and return false.
  rulestore::SqliteConnection closing(m_pDb);
  m_pDb = nullptr;
  m_nMode = 0;
}

// A policyId of -1 selects the policy marked as in force, any other value the policy with that id.
// ?1 appears twice in the query but is one parameter, so a single Bind fills both places.
bool CPolicyDB::GetPolicy(CPolicy& policy, int policyId) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb,
                "SELECT id, name, verify_clients, proxy_mode, proxy_source, proxy_server, proxy_port,"
                " proxy_auth_type, proxy_auth_required, proxy_username, proxy_password_sealed, proxy_script,"
                " proxy_browser FROM policy WHERE CASE WHEN ?1 = -1 THEN in_force <> 0 ELSE id = ?1 END LIMIT 1");
  row.Bind(policyId);
  if (!row.Row()) return false;

  // A password sealed on another machine cannot be opened here: the policy
  // is still the policy, without its proxy password.
  std::string password;
  // An empty blob means that no password was stored, so unsealing is not tried. When unsealing
  // fails, anything it may have left in password is cleared and the policy gets an empty one.
  const std::vector<unsigned char> sealed = row.Blob(10);
  if (!sealed.empty() && !rulestore::UnsealSecret(sealed, password)) password.clear();

  // The caller's policy is replaced only once a row has been found, so a false return leaves it
  // unchanged.
  policy = CPolicy();
  policy.SetId(row.Int(0));
  policy.SetName(WideFromUtf8(row.Text(1)).c_str());
  policy.SetClientVerification(row.Int(2) != 0);
  policy.SetProxy(static_cast<short>(row.Int(3)), static_cast<short>(row.Int(4)), row.Text(5).c_str(),
                  static_cast<unsigned short>(row.Int(6)));
  policy.SetProxyAuthentication(row.Int(7), row.Int(8) != 0, row.Text(9).c_str(), password.c_str());
  policy.SetProxyScript(row.Text(11).c_str());
  policy.SetProxyBrowser(row.Int(12));
  std::fill(password.begin(), password.end(), '\0');
  return true;
}

bool CPolicyDB::GetThisDevice(CDevice& device) {
  return m_pDb != nullptr && DeviceInRole(m_pDb, "this", device);
}

// The master decides the result; the other device is optional. Without a master the call returns
// false and does not touch other.
bool CPolicyDB::GetMasterAgentForThisLAN(CDevice& master, CDevice& other) {
  if (m_pDb == nullptr || !DeviceInRole(m_pDb, "master", master)) return false;
  // Resetting other keeps a device from an earlier call from being taken for the current one.
  if (!DeviceInRole(m_pDb, "other", other)) other = CDevice();
  return true;
}

// The query has no condition, so the first row is the account; an empty table gives false.
bool CPolicyDB::GetAccount(CAccount& account) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT account_id, name FROM account");
  if (!row.Row()) return false;
  account.Set(row.Int(0), WideFromUtf8(row.Text(1)).c_str());
  return true;
}

bool CPolicyDB::GetDeviceService(CDeviceService& service, int serviceId) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT name, installed, enabled FROM service WHERE id = ?");
  row.Bind(serviceId);
  if (!row.Row()) return false;
  service.Set(serviceId, WideFromUtf8(row.Text(0)).c_str(), row.Int(1) != 0, row.Int(2) != 0);
  return true;
}

// A service without a row counts as not installed, and so does any service while the database is
// closed.
bool CPolicyDB::IsServiceInstalled(int serviceId) {
  CDeviceService service;
  return GetDeviceService(service, serviceId) && service.IsInstalled();
}

// With mustBeInstalled false the enabled flag alone decides. With true, a service that is enabled
// but not installed gives false.
bool CPolicyDB::IsServiceEnabled(int serviceId, bool mustBeInstalled) {
  CDeviceService service;
  return GetDeviceService(service, serviceId) && service.IsEnabled() && (service.IsInstalled() || !mustBeInstalled);
}

// False means that the service has no value of that name, and value keeps what it held, so a
// caller can set a default beforehand.
bool CPolicyDB::GetServiceConfiguration(std::string& value, const char* name, int serviceId) {
  if (m_pDb == nullptr || name == nullptr) return false;
  Statement row(m_pDb, "SELECT value FROM service_config WHERE service_id = ? AND name = ?");
  row.Bind(serviceId).Bind(name);
  if (!row.Row()) return false;
  value = row.Text(0);
  return true;
}

bool CPolicyDB::GetGlobalConfiguration(std::wstring& value, int configurationId) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT value FROM global_config WHERE id = ?");
  row.Bind(configurationId);
  if (!row.Row()) return false;
  value = WideFromUtf8(row.Text(0));
  return true;
}

bool CPolicyDB::GetRemoteControlSetting(CRemoteControlSetting& setting) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT text, time_limit_seconds FROM remote_control");
  if (!row.Row()) return false;
  const std::optional<std::string> text = row.OptText(0);
  // A NULL text is passed on as a null pointer and so stays distinct from an empty text. The
  // converted string is a temporary that lives until the end of this statement, long enough for
  // Set to read it.
  setting.Set(text ? WideFromUtf8(*text).c_str() : nullptr, row.Int(1));
  return true;
}

// An absent setting and a stored 0 both count as not available.
bool CPolicyDB::IsSupportDisplaySettingsAvailable() {
  if (m_pDb == nullptr) return false;
  const auto available = DeviceSetting(m_pDb, "support_display_available");
  return available && *available != 0;
}

bool CPolicyDB::GetLocaleId(int* localeId) {
  if (m_pDb == nullptr || localeId == nullptr) return false;
  const auto id = DeviceSetting(m_pDb, "locale_id");
  // A stored 0 is treated like a missing setting, so a true return never delivers locale 0.
  if (!id || *id == 0) return false;
  *localeId = static_cast<int>(*id);
  return true;
}

bool CPolicyDB::GetDeviceSubserviceVersion(CDeviceSubserviceVersion& version, int subserviceId) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT major, minor, build, revision, patch, date FROM subservice_version WHERE id = ?");
  row.Bind(subserviceId);
  if (!row.Row()) return false;
  // Filled in a local object and copied at the end, so version changes only on success.
  CDeviceSubserviceVersion read;
  read.Set(subserviceId, row.Int(0), row.Int(1), row.Int(2));
  read.SetFurtherFields(row.Int(3), row.Int(4));
  if (!row.IsNull(5)) {
    SIMPLE_DATETIME date;
    // A date outside the range of FromUtcSeconds is dropped while the version numbers are kept,
    // and the call still succeeds.
    if (rulestore::FromUtcSeconds(row.Int64(5), date)) read.Set(subserviceId, date);
  }
  version = read;
  return true;
}
