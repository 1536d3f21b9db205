// The whole content of a policy database as one value: what the seeding tool
// loads from a JSON document and prints back. Texts are UTF-8; times are
// seconds since 1970 (UTC). The JSON form is in policy_json.h and the README.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rulestore {

// A salted PBKDF2-HMAC-SHA256 hash of a password.
struct PasswordHash {
  int iterations = 0;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> hash;
};

struct ProxyDoc {
  int mode = 0;
  int source = 0;
  std::string server;
  int port = 0;
  int authType = 0;
  bool authRequired = false;
  std::string username;
  // The password, either in clear (from a hand-written document) or sealed
  // to this machine (as dump prints it); at most one of the two.
  std::optional<std::string> password;
  std::optional<std::vector<unsigned char>> passwordSealed;
  std::string script;
  int browser = 0;
};

struct PolicyDoc {
  int id = 0;
  std::string name;
  bool inForce = false;
  bool verifyClients = true;
  ProxyDoc proxy;
};

struct AccountDoc {
  int id = 0;
  std::string name;
};

struct DeviceDoc {
  int id = 0;
  std::optional<std::string> uid;
  std::string hostName;
  std::optional<std::string> displayName;
  std::optional<std::string> groupName;
  int allowRemoteConnection = 0;
};

struct ServiceDoc {
  int id = 0;
  std::string name;
  bool installed = false;
  bool enabled = false;
};

struct ServiceConfigDoc {
  int serviceId = 0;
  std::string name;
  std::string value;
};

struct GlobalConfigDoc {
  int id = 0;
  std::string value;
};

struct RemoteControlDoc {
  std::optional<std::string> text;
  int timeLimitSeconds = 0;
};

struct RestartPolicyDoc {
  int mode = 0;
  int minutes = 0;
  int seconds = 0;
};

struct SubserviceVersionDoc {
  int id = 0;
  int major = 0;
  int minor = 0;
  int build = 0;
  int revision = 0;
  int patch = 0;
  std::optional<std::int64_t> date;
};

struct AlertRuleDoc {
  int id = 0;
  std::string name;
  int eventTypeId = 0;
  int suppressionMinutes = 0;
  int timeWindowMinutes = 0;
  std::optional<std::string> monitoredCategories;
  bool autoAcknowledge = false;
};

struct AlertLogDoc {
  int ruleId = 0;
  std::string text;
  std::int64_t time = 0;
  std::optional<int> deviceId;
};

struct ScanSummaryDoc {
  std::int64_t time = 0;
  int infections = 0;
};

struct AuthLogDoc {
  int type = 0;
  std::int64_t time = 0;
  std::string text;
};

struct LoginDetailDoc {
  std::string user;
  std::string browserPath;
};

struct BackupAccountDoc {
  std::string user;
  // Exactly one of the two: a clear password (hashed when it is stored) or
  // the stored hash (as dump prints it).
  std::optional<std::string> password;
  std::optional<PasswordHash> passwordHash;
  std::vector<std::string> allowedUsers;  // empty: every user
};

struct BackupDeviceDoc {
  int deviceId = 0;
  std::string name;
  std::optional<std::int64_t> lastBackup;
};

struct PolicyDocument {
  std::optional<AccountDoc> account;
  std::vector<PolicyDoc> policies;
  std::vector<DeviceDoc> devices;
  std::optional<int> thisDevice;
  std::optional<int> masterAgent;
  std::optional<int> otherAgent;
  std::vector<ServiceDoc> services;
  std::vector<ServiceConfigDoc> serviceConfiguration;
  std::vector<GlobalConfigDoc> globalConfiguration;
  std::optional<int> localeId;
  bool supportDisplayAvailable = false;
  std::optional<RemoteControlDoc> remoteControl;
  std::optional<RestartPolicyDoc> restartPolicy;
  std::vector<SubserviceVersionDoc> subserviceVersions;
  std::vector<AlertRuleDoc> alertRules;
  std::vector<AlertLogDoc> alertLog;
  std::optional<ScanSummaryDoc> lastScan;
  std::vector<AuthLogDoc> authLog;
  std::vector<LoginDetailDoc> loginDetails;
  std::optional<BackupAccountDoc> backupAccount;
  std::vector<BackupDeviceDoc> backupDevices;
  std::vector<std::string> remoteSessions;
};

}  // namespace rulestore
