// What the service reports about the engine's versions: Kiv's update
// information ("get_update_info"), the program version and the definitions
// version built from it (the definitions merged with what the last
// "vps_updated" event stored), compared with the policy database's records
// and reported through the authentication instance when they changed.
#pragma once

#include "bridge/avcontrol/core/update_info.h"
#include "common/outside/passgate.h"

#include <optional>
#include <string>

class CHttpServer;
class CDeviceSubserviceVersion;

class CGetUpdateInfoFromKiv {
 public:
  // Sends "get_update_info" and parses the reply; failures are logged.
  static bool GetUpdateInfo(CHttpServer* server, CGetUpdateInfoFromKiv* parser);

  // The record for subservice 1 from the program version text.
  bool ProgramVersionRecord(CDeviceSubserviceVersion* record) const;
  // The record for subservice 3 (record may be null): true when it set the
  // version numbers or the release date. Keeps the merged version text.
  bool DefinitionsVersionRecord(CDeviceSubserviceVersion* record);
  // The definitions version text the merge settled on (UTF-8).
  const std::string& definitionsVersion() const { return definitionsVersion_; }

  const engb::avcontrol::UpdateInfo& info() const { return info_; }

 private:
  engb::avcontrol::UpdateInfo info_;
  std::string definitionsVersion_;
};

// The version check: true when Kiv answered (also when nothing changed).
bool CheckVersion(CHttpServer* server, IAuthInstance* auth);
