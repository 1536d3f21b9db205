// Rulestore.dll, the policy database: the policy in force, this device and
// its LAN, the installed services, alert rules and the alert log, the last
// scan, subservice versions, restart settings, configuration values and the
// online-backup account.
//
// How it is used: every use constructs its own CPolicyDB with the access
// code, a mode (1 read, 2 write) and a busy time-out in milliseconds (1000),
// makes a few calls, may call CloseDB, and destroys it. The service, the tray
// application and the seeding tool may use the database at the same time;
// readers never wait for writers.
//
// Getters return bool; false means "no data" (also when the database could
// not be opened, the access code was wrong or a call needs write mode). Out
// records and out values are left alone when a getter answers false.
//
// Records are plain values: construct them in the caller, pass them in to be
// filled, destroy them in the caller. Lists of record pointers are filled
// with objects made by new; the caller deletes each (FreeRecords does that).
// Narrow texts are UTF-8 unless a call says otherwise; wide texts UTF-16.
#pragma once

#include "common/outside/rulestore_types.h"

#include <cstdint>
#include <string>
#include <vector>

#ifdef RULESTORE_BUILD
#define RULESTORE_API __declspec(dllexport)
#else
#define RULESTORE_API __declspec(dllimport)
#endif

struct sqlite3;

// Service ids.
enum : int {
  kServiceAntivirus = 1,
  kServiceTraySecond = 2,
  kServiceOnlineBackup = 4,
  kServiceRemoteSupport = 9,
  kServiceTraySecondAlt = 12,
};

// Subservice ids of CDeviceSubserviceVersion.
enum : int {
  kSubserviceProgram = 1,
  kSubserviceDefinitions = 3,
};

// Global configuration ids.
enum : int {
  kGlobalConfigCompanyName = 1,
};

// Modes of CPolicyDB.
enum : int {
  kPolicyDbRead = 1,
  kPolicyDbWrite = 2,
};

// ---------------------------------------------------------------------------
// Records

// A policy. Proxy mode: 0 or 1 no proxy, above 1 use it, 3 only while it is
// reachable. Proxy source: 1 given here, 2 browser and system settings, 3 the
// proxy script, 4 automatic detection. Browser choice: 1 Internet Explorer,
// 2 and 3 Firefox, 4 Opera.
class RULESTORE_API CPolicy {
 public:
  CPolicy();
  ~CPolicy();

  int GetId() const { return m_nId; }
  const wchar_t* GetName() const { return m_szName.c_str(); }
  short GetProxyMode() const { return m_nProxyMode; }
  short GetProxySource() const { return m_nProxySource; }
  const char* GetProxyServerName() const { return m_szProxyServer.c_str(); }
  unsigned short GetProxyServerPort() const { return m_nProxyPort; }
  int GetProxyAuthenticationType() const { return m_nProxyAuthType; }
  bool IsProxyAuthenticationRequired() const { return m_bProxyAuthRequired; }
  const char* GetProxyServerUsername() const { return m_szProxyUser.c_str(); }
  const char* GetProxyServerPassword() const { return m_szProxyPassword.c_str(); }
  const char* GetProxyScript() const { return m_szProxyScript.c_str(); }
  int GetProxyBrowser() const { return m_nProxyBrowser; }
  // Whether the bridge checks the processes that connect to it.
  bool IsClientVerificationEnabled() const { return m_bVerifyClients; }

  void SetId(int id) { m_nId = id; }
  void SetName(const wchar_t* name);
  void SetProxy(short mode, short source, const char* server, unsigned short port);
  void SetProxyAuthentication(int type, bool required, const char* user, const char* password);
  void SetProxyScript(const char* url);
  void SetProxyBrowser(int browser) { m_nProxyBrowser = browser; }
  void SetClientVerification(bool on) { m_bVerifyClients = on; }

 private:
  int m_nId = 0;
  std::wstring m_szName;
  short m_nProxyMode = 0;
  short m_nProxySource = 0;
  std::string m_szProxyServer;
  unsigned short m_nProxyPort = 0;
  int m_nProxyAuthType = 0;
  bool m_bProxyAuthRequired = false;
  std::string m_szProxyUser;
  std::string m_szProxyPassword;
  std::string m_szProxyScript;
  int m_nProxyBrowser = 0;
  bool m_bVerifyClients = true;
};

// A managed device: this one, the LAN's master agent or another agent.
class RULESTORE_API CDevice {
 public:
  CDevice();
  ~CDevice();

  int GetId() const { return m_nId; }
  // The agent identifier; null when the device has none.
  const char* GetDeviceUid() const { return m_szUid.empty() ? nullptr : m_szUid.c_str(); }
  const wchar_t* GetName() const { return m_szName.c_str(); }
  // The host name in the ANSI code page, into buffer (size in bytes, with
  // the terminator). False when there is no name or it does not fit.
  bool GetNameA(char* buffer, int size) const;
  // The two display texts; null when absent.
  const wchar_t* GetDisplayName() const { return m_szDisplayName.empty() ? nullptr : m_szDisplayName.c_str(); }
  const wchar_t* GetGroupName() const { return m_szGroupName.empty() ? nullptr : m_szGroupName.c_str(); }
  // 1: remote connections are allowed.
  short GetAllowRemoteConnection() const { return m_nAllowRemote; }

  void SetId(int id) { m_nId = id; }
  void SetDeviceUid(const char* uid);
  void SetName(const wchar_t* name);
  void SetDisplayTexts(const wchar_t* displayName, const wchar_t* groupName);
  void SetAllowRemoteConnection(short flag) { m_nAllowRemote = flag; }

 private:
  int m_nId = 0;
  std::string m_szUid;
  std::wstring m_szName;
  std::wstring m_szDisplayName;
  std::wstring m_szGroupName;
  short m_nAllowRemote = 0;
};

// The management account this device is enrolled in.
class RULESTORE_API CAccount {
 public:
  CAccount();
  ~CAccount();

  int GetId() const { return m_nId; }
  const wchar_t* GetName() const { return m_szName.c_str(); }
  void Set(int id, const wchar_t* name);

 private:
  int m_nId = 0;
  std::wstring m_szName;
};

// One service of this device.
class RULESTORE_API CDeviceService {
 public:
  CDeviceService();
  ~CDeviceService();

  int GetServiceId() const { return m_nServiceId; }
  const wchar_t* GetName() const { return m_szName.c_str(); }
  bool IsInstalled() const { return m_bInstalled; }
  bool IsEnabled() const { return m_bEnabled; }
  void Set(int serviceId, const wchar_t* name, bool installed, bool enabled);

 private:
  int m_nServiceId = 0;
  std::wstring m_szName;
  bool m_bInstalled = false;
  bool m_bEnabled = false;
};

// The version of a subservice: 1 the antivirus program (major, minor,
// build), 3 the virus definitions (major, incremental). Revision and patch
// are the two fields stored after the build number.
class RULESTORE_API CDeviceSubserviceVersion {
 public:
  CDeviceSubserviceVersion();
  ~CDeviceSubserviceVersion();

  int GetSubserviceId() const { return m_nSubserviceId; }
  int GetMajor() const { return m_nMajor; }
  int GetMinor() const { return m_nMinor; }
  int GetIncremental() const { return m_nMinor; }
  int GetBuild() const { return m_nBuild; }
  int GetRevision() const { return m_nRevision; }
  int GetPatch() const { return m_nPatch; }
  // The date; false when none was set.
  bool GetDate(SIMPLE_DATETIME& date) const;
  bool HasDate() const { return m_bHasDate; }

  // Sets the id and major, minor, build (revision and patch become 0).
  void Set(int subserviceId, int major, int minor, int build);
  // Sets the id and major, incremental; the other fields are kept.
  void Set(int subserviceId, int major, int incremental);
  // Sets the id and the date (UTC); false and nothing changed when the date
  // is not a valid calendar time from 1970 to 9999.
  bool Set(int subserviceId, const SIMPLE_DATETIME& date);
  void SetFurtherFields(int revision, int patch);
  void ClearDate() { m_bHasDate = false; }

  // Seconds from the date until now; 0 when there is no date.
  std::int64_t HowLongSinceLastUpdate() const;

 private:
  int m_nSubserviceId = 0;
  int m_nMajor = 0;
  int m_nMinor = 0;
  int m_nBuild = 0;
  int m_nRevision = 0;
  int m_nPatch = 0;
  bool m_bHasDate = false;
  SIMPLE_DATETIME m_date;
};

// An alert rule. Event types: 2 definitions out of date, 3 restart or
// shutdown requested, 5 threat detected, 10 protection features disabled,
// 24 scan overdue.
class RULESTORE_API CAlertEventType {
 public:
  CAlertEventType();
  ~CAlertEventType();

  int GetId() const { return m_nId; }
  const wchar_t* GetName() const { return m_szName.c_str(); }
  short GetEventTypeId() const { return m_nEventTypeId; }
  int GetSuppressionMinutes() const { return m_nSuppressionMinutes; }
  int GetTimeWindowMinutes() const { return m_nTimeWindowMinutes; }
  // Threat categories (digits) the rule watches; null when the rule has none.
  const char* GetMonitoredCategories() const {
    return m_bHasCategories ? m_szMonitoredCategories.c_str() : nullptr;
  }
  bool IsAutoAcknowledgeEnabled() const { return m_bAutoAcknowledge; }

  void Set(int id, const wchar_t* name, short eventTypeId, int suppressionMinutes, int timeWindowMinutes);
  void SetMonitoredCategories(const char* categories);  // null: none
  void SetAutoAcknowledge(bool on) { m_bAutoAcknowledge = on; }

 private:
  int m_nId = 0;
  std::wstring m_szName;
  short m_nEventTypeId = 0;
  int m_nSuppressionMinutes = 0;
  int m_nTimeWindowMinutes = 0;
  bool m_bHasCategories = false;
  std::string m_szMonitoredCategories;
  bool m_bAutoAcknowledge = false;
};

// One sent alert.
class RULESTORE_API CAlertLog {
 public:
  CAlertLog();
  // time: seconds since 1970, -1 for now. deviceId: -1 for this device.
  CAlertLog(const CAlertEventType& rule, const char* text, std::int64_t time, int deviceId);
  CAlertLog(const CAlertEventType* rule, const char* text, std::int64_t time, int deviceId);
  ~CAlertLog();

  int GetAlertRuleId() const { return m_nRuleId; }
  short GetEventTypeId() const { return m_nEventTypeId; }
  const char* GetText() const { return m_szText.c_str(); }
  std::int64_t GetTime() const { return m_nTime; }
  int GetDeviceId() const { return m_nDeviceId; }

  void Set(int ruleId, short eventTypeId, const char* text, std::int64_t time, int deviceId);

 private:
  int m_nRuleId = 0;
  short m_nEventTypeId = 0;
  std::string m_szText;
  std::int64_t m_nTime = -1;
  int m_nDeviceId = -1;
};

// The last scan on this device.
class RULESTORE_API CLastScanSummary {
 public:
  CLastScanSummary();
  explicit CLastScanSummary(std::int64_t scanTime);
  CLastScanSummary(std::int64_t scanTime, int infections);
  ~CLastScanSummary();

  std::int64_t GetScanTime() const { return m_nScanTime; }
  int GetInfections() const { return m_nInfections; }
  void Set(std::int64_t scanTime, int infections);
  // Seconds from the scan until now (negative for a scan time in the future).
  std::int64_t HowLongAgoLastScanRan() const;

 private:
  std::int64_t m_nScanTime = 0;
  int m_nInfections = 0;
};

// What to do when the antivirus asks for a restart. Mode 2: wait
// minutes x 60 + seconds before the restart alert.
class RULESTORE_API CRestartPolicySettings {
 public:
  CRestartPolicySettings();
  ~CRestartPolicySettings();

  int GetMode() const { return m_nMode; }
  unsigned short GetDelayMinutes() const { return m_nMinutes; }
  unsigned short GetDelaySeconds() const { return m_nSeconds; }
  void Set(int mode, unsigned short minutes, unsigned short seconds);

 private:
  int m_nMode = 0;
  unsigned short m_nMinutes = 0;
  unsigned short m_nSeconds = 0;
};

// One entry of the agent's authentication log.
class RULESTORE_API CAuthLog {
 public:
  CAuthLog();
  ~CAuthLog();

  int GetType() const { return m_nType; }
  std::int64_t GetTime() const { return m_nTime; }
  const char* GetText() const { return m_szText.c_str(); }
  void Set(int type, std::int64_t time, const char* text);

 private:
  int m_nType = 0;
  std::int64_t m_nTime = 0;
  std::string m_szText;
};

// How a remote-support request is put to the user: a text (may be absent)
// and the time the user has to answer.
class RULESTORE_API CRemoteControlSetting {
 public:
  CRemoteControlSetting();
  ~CRemoteControlSetting();

  const wchar_t* GetText() const { return m_bHasText ? m_szText.c_str() : nullptr; }
  int GetTimeLimitSeconds() const { return m_nSeconds; }
  void Set(const wchar_t* text, int seconds);  // text null: none

 private:
  bool m_bHasText = false;
  std::wstring m_szText;
  int m_nSeconds = 0;
};

// A device whose files the online-backup account holds.
class RULESTORE_API CDeviceBackupDetail {
 public:
  CDeviceBackupDetail();
  ~CDeviceBackupDetail();

  int GetDeviceId() const { return m_nDeviceId; }
  const wchar_t* GetDeviceName() const { return m_szDeviceName.c_str(); }
  const wchar_t* GetAccountUser() const { return m_szAccountUser.c_str(); }
  std::int64_t GetLastBackupTime() const { return m_nLastBackup; }  // 0: never
  void Set(int deviceId, const wchar_t* deviceName, const wchar_t* accountUser, std::int64_t lastBackup);

  // The backup program's parameters for this device, each value quoted for
  // the Windows command line: -account "USER" -deviceid ID -devicename "NAME".
  bool BuildUICmdLineParameters(std::wstring& parameters) const;

 private:
  int m_nDeviceId = -1;
  std::wstring m_szDeviceName;
  std::wstring m_szAccountUser;
  std::int64_t m_nLastBackup = 0;
};

// The online-backup account. Its password is kept only as a salted hash.
class RULESTORE_API CAccountBackupDetail {
 public:
  CAccountBackupDetail();
  ~CAccountBackupDetail();

  const wchar_t* GetBackupUserName() const { return m_szUser.c_str(); }
  void SetBackupUserName(const wchar_t* user);
  void SetPasswordHash(int iterations, const std::vector<unsigned char>& salt, const std::vector<unsigned char>& hash);

  // 0 the password is right, 1 it is wrong (also null), 2 the account has
  // no password, 3 the check itself failed.
  int IsValidPassword(const wchar_t* password) const;

 private:
  std::wstring m_szUser;
  int m_nIterations = 0;
  std::vector<unsigned char> m_salt;
  std::vector<unsigned char> m_hash;
};

// Deletes the records of a list that a CPolicyDB call filled, and empties it.
template <typename T>
void FreeRecords(std::vector<T*>& records) {
  for (T* record : records) delete record;
  records.clear();
}

// ---------------------------------------------------------------------------
// The database

class RULESTORE_API CPolicyDB {
 public:
  // accessCode: the policy database access code. mode: 1 read, 2 write
  // (creates the database when it does not exist). busyTimeoutMs: how long a
  // call waits for another writer.
  CPolicyDB(const char* accessCode, int mode, int busyTimeoutMs);
  ~CPolicyDB();
  CPolicyDB(const CPolicyDB&) = delete;
  CPolicyDB& operator=(const CPolicyDB&) = delete;

  bool IsOpen() const { return m_pDb != nullptr; }
  void CloseDB();

  // policyId -1: the policy in force.
  bool GetPolicy(CPolicy& policy, int policyId);

  bool GetThisDevice(CDevice& device);
  // True when the LAN has a master agent; other is filled with the LAN's
  // second agent when there is one, else reset.
  bool GetMasterAgentForThisLAN(CDevice& master, CDevice& other);
  bool GetAccount(CAccount& account);

  bool GetDeviceService(CDeviceService& service, int serviceId);
  bool IsServiceInstalled(int serviceId);
  // mustBeInstalled: a service that is not installed counts as disabled.
  bool IsServiceEnabled(int serviceId, bool mustBeInstalled);
  // value is replaced only when the name is configured for the service
  // (service id 0: the product's own configuration).
  bool GetServiceConfiguration(std::string& value, const char* name, int serviceId);
  bool GetGlobalConfiguration(std::wstring& value, int configurationId);
  bool GetRemoteControlSetting(CRemoteControlSetting& setting);
  bool IsSupportDisplaySettingsAvailable();
  // False (and *localeId unchanged) when no locale is set.
  bool GetLocaleId(int* localeId);

  bool GetDeviceSubserviceVersion(CDeviceSubserviceVersion& version, int subserviceId);

  // Appends the rules whose column ("event_type_id" or "id") has the value,
  // in rule id order; true when there was at least one. Any other column
  // answers false.
  bool GetAlertEventTypes(std::vector<CAlertEventType*>& rules, const char* column, int value);
  bool GetAlertEventType(CAlertEventType& rule, int ruleId);
  // Time of the rule's last alert in seconds since 1970; negative if never.
  std::int64_t GetAlertCheckTime(int ruleId);
  // Write mode only.
  bool AddAlertLog(const CAlertLog& entry);
  // Appends the alerts of a rule (-1: all), oldest first.
  bool GetAlertLogs(std::vector<CAlertLog*>& entries, int ruleId);
  bool DidWeSendThisTypeOfAlert(int eventTypeId);
  bool IsAutoAcknowledgeEnabled(int eventTypeId);

  bool GetLastScanSummary(CLastScanSummary& summary);
  // Write mode only.
  bool SetLastScanSummary(const CLastScanSummary& summary);

  bool GetRestartPolicySettings(CRestartPolicySettings& settings);
  // The latest entry of that type.
  bool GetAuthLog(CAuthLog& entry, int type);
  // True when the agent already knows this user's default browser.
  bool CheckLoginDetails(const wchar_t* userName, const char* browserPathUtf8);

  // Appends the backed-up devices, filtered by name (null: any) and device
  // id (-1: any).
  bool GetDeviceBackupDetails(std::vector<CDeviceBackupDetail*>& details, const wchar_t* deviceName, int deviceId);
  bool GetDeviceBackupDetails(CDeviceBackupDetail& detail, int deviceId);
  bool GetAccountBackupDetails(CAccountBackupDetail& account);
  // True when online backup is installed and enabled here, the account
  // exists and the Windows user may use it.
  bool IsOnlineBackupAllowed(const wchar_t* userName);

  // Descriptors of the open remote-support sessions.
  bool GetRemoteSessions(std::vector<std::string>& descriptors);

 private:
  bool Writable() const { return m_pDb != nullptr && m_nMode == kPolicyDbWrite; }

  sqlite3* m_pDb = nullptr;
  int m_nMode = 0;
};
