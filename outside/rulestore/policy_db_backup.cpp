// CPolicyDB: the online-backup account and its devices, the users' login
// details and the remote-support sessions.
#include "common/outside/rulestore.h"

#include "common/win/text_convert.h"
#include "outside/rulestore/sqlite_db.h"

#include <windows.h>

#include <memory>

using engb::Utf8FromWide;
using engb::WideFromUtf8;
using rulestore::Statement;

namespace {

// Windows user names compare without regard to case.
bool SameUser(const std::wstring& a, const wchar_t* b) {
  // The first length is explicit and -1 tells Windows that b ends with a null character. TRUE asks
  // for the comparison without regard to case.
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

// The user and the browser path have to match in the same row; a path stored for another user does
// not count.
bool CPolicyDB::CheckLoginDetails(const wchar_t* userName, const char* browserPathUtf8) {
  if (m_pDb == nullptr || userName == nullptr || browserPathUtf8 == nullptr) return false;
  Statement row(m_pDb, "SELECT EXISTS (SELECT 1 FROM login_detail WHERE user_name = ? AND browser_path = ?)");
  row.Bind(Utf8FromWide(userName)).Bind(browserPathUtf8);
  return row.Row() && row.Int(0) != 0;
}

bool CPolicyDB::GetDeviceBackupDetails(std::vector<CDeviceBackupDetail*>& details, const wchar_t* deviceName,
                                       int deviceId) {
  if (m_pDb == nullptr) return false;
  // The join has no condition, so each device is paired with the backup account. Being a LEFT
  // JOIN, it still returns the devices when there is no account row, with a NULL user name.
  Statement row(m_pDb,
                "SELECT d.device_id, d.name, a.user_name, d.last_backup FROM backup_device d"
                " LEFT JOIN backup_account a"
                " WHERE (?1 IS NULL OR d.name = ?1) AND (?2 = -1 OR d.device_id = ?2) ORDER BY d.seq");
  // A null name has to be bound as NULL rather than skipped: it takes up the first parameter, so
  // that deviceId lands on ?2. NULL and -1 each switch their filter off.
  if (deviceName != nullptr) row.Bind(Utf8FromWide(deviceName));
  else row.BindNull();
  row.Bind(deviceId);
  bool found = false;
  while (row.Row()) {
    auto detail = std::make_unique<CDeviceBackupDetail>();
    // A device without a last backup time is reported with 0.
    detail->Set(row.Int(0), WideFromUtf8(row.Text(1)).c_str(), WideFromUtf8(row.Text(2)).c_str(),
                row.IsNull(3) ? 0 : row.Int64(3));
    details.push_back(detail.release());
    found = true;
  }
  return found;
}

bool CPolicyDB::GetDeviceBackupDetails(CDeviceBackupDetail& detail, int deviceId) {
  std::vector<CDeviceBackupDetail*> found;
  // -1 is refused because the list form would read it as every device. A true result there
  // guarantees at least one record, so front() is valid.
  if (deviceId == -1 || !GetDeviceBackupDetails(found, nullptr, deviceId)) return false;
  // Copied before FreeRecords deletes the record it comes from. If several rows match, the one
  // with the lowest seq is used.
  detail = *found.front();
  FreeRecords(found);
  return true;
}

bool CPolicyDB::GetAccountBackupDetails(CAccountBackupDetail& account) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT user_name, password_iterations, password_salt, password_hash FROM backup_account");
  if (!row.Row()) return false;
  CAccountBackupDetail read;
  read.SetBackupUserName(WideFromUtf8(row.Text(0)).c_str());
  // A NULL iteration count means that no password hash is stored; the account is then returned
  // with its user name alone.
  if (!row.IsNull(1)) read.SetPasswordHash(row.Int(1), row.Blob(2), row.Blob(3));
  account = read;
  return true;
}

// Three conditions apply in turn: the online-backup service is installed and enabled, a backup
// account exists, and the user passes the list of allowed users.
bool CPolicyDB::IsOnlineBackupAllowed(const wchar_t* userName) {
  if (m_pDb == nullptr || userName == nullptr || !IsServiceEnabled(kServiceOnlineBackup, true)) return false;
  CAccountBackupDetail account;
  if (!GetAccountBackupDetails(account)) return false;
  Statement row(m_pDb, "SELECT user_name FROM backup_allowed_user");
  // Tells an empty list from one that does not name the user: the first admits everyone, while a
  // single row for someone else is enough to refuse.
  bool anyListed = false;
  while (row.Row()) {
    anyListed = true;
    if (SameUser(WideFromUtf8(row.Text(0)), userName)) return true;
  }
  return !anyListed;  // no list: every user
}

// Appends the descriptors in seq order and leaves existing elements in place; false means that no
// session was found.
bool CPolicyDB::GetRemoteSessions(std::vector<std::string>& descriptors) {
  if (m_pDb == nullptr) return false;
  Statement row(m_pDb, "SELECT descriptor FROM remote_session ORDER BY seq");
  bool found = false;
  while (row.Row()) {
    descriptors.push_back(row.Text(0));
    found = true;
  }
  return found;
}
