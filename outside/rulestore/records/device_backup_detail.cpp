/*
 * Describes the backup of one device and builds the parameters for the backup user interface from
 * it.
 */
#include "common/outside/rulestore.h"

#include "outside/rulestore/core/backup_command_line.h"

CDeviceBackupDetail::CDeviceBackupDetail() = default;
CDeviceBackupDetail::~CDeviceBackupDetail() = default;

void CDeviceBackupDetail::Set(int deviceId, const wchar_t* deviceName, const wchar_t* accountUser,
                              std::int64_t lastBackup) {
  m_nDeviceId = deviceId;
  m_szDeviceName = deviceName != nullptr ? deviceName : L"";
  m_szAccountUser = accountUser != nullptr ? accountUser : L"";
  m_nLastBackup = lastBackup;
}

bool CDeviceBackupDetail::BuildUICmdLineParameters(std::wstring& parameters) const {
  // Returns before the output is assigned, so parameters keeps its old value; id 0 counts as a
  // real device.
  if (m_nDeviceId < 0) return false;  // an empty record
  parameters = rulestore::BackupUiParameters(m_szAccountUser, m_nDeviceId, m_szDeviceName);
  return true;
}
