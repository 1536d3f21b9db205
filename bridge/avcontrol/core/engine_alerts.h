// The alert texts the service hands to the agent's client manager for the
// engine's events, and the rules that lead to them.
#pragma once

#include <rapidjson/fwd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engb::avcontrol {

// Alert event types (also the alert rules' event type ids).
enum AlertType : short {
  kAlertDefinitionsOutOfDate = 2,
  kAlertRestartRequested = 3,
  kAlertThreatDetected = 5,
  kAlertFeaturesDisabled = 10,
  kAlertScanOverdue = 24,
};

// --- Threats ----------------------------------------------------------------

// The event parsers read the value of "data"."event" of an event command
// (null when there is none), as CCommandFromKiv::GetDataMember gives it.

// Fields of the first element of data.event.threat_detected.
struct ThreatFields {
  std::int64_t eventTime = 0;
  int flags = 0;
  std::optional<std::string> objectName;
  std::optional<std::string> shieldName;
  std::optional<std::string> threatDescription;
  int virusAction = 0;
  int virusType = 0;
};
enum class ThreatParse { Ok, NoEvent, NoThreatArray };
ThreatParse ParseThreat(const rapidjson::Value* event, ThreatFields* fields);

// Category digit of a virus type as the alert rules name it: 0 "5", 1 "3",
// 2 "4", 3 "2", anything else "1".
char ThreatCategory(int virusType);
// Severity: 0 gives 5, 1 gives 3, 2 gives 4, anything else 2.
int ThreatSeverity(int virusType);
// The shield's row in the product's table (0 for names not in it).
int ShieldNumber(std::string_view shieldName);
// Every "|" replaced by "%7C".
std::string EscapeBars(std::string_view text);
// "<description>|<severity>|<shield>|<object>|<action>|<type>|<flags>|400";
// nothing without an object name or when it would exceed 1023 characters.
std::optional<std::string> ThreatAlertText(const ThreatFields& threat);

// --- Restart requests -------------------------------------------------------

struct RestartFields {
  std::int64_t eventTime = 0;
  short reason = 0;
  short type = 0;
};
// Missing fields keep 0; false without data.event.restart_shutdown_request.
bool ParseRestartRequest(const rapidjson::Value* event, RestartFields* fields);
// Delay before the restart alert: first × 60 + second with policy mode 2,
// else -1.
int RestartAlertDelay(bool haveSettings, int mode, int first, int second);
// "<reason>|<type>".
std::string RestartAlertText(const RestartFields& request);

// --- Protection features ----------------------------------------------------

using FeatureMap = std::map<std::string, bool>;
// The policy's feature and provider states from a "get_policy_status" reply:
// data.values.features[] by "feature", data.values.providers[] by
// "provider", each with a boolean "enabled"; "alc_shl_behave" follows
// "alc_shl_ident". Nothing without data.values.
std::optional<FeatureMap> ParsePolicyStatus(std::string_view reply);
// Features the policy enables that were reported disabled, in key order,
// joined with ","; features never reported are not listed.
std::string DisabledFeatures(const FeatureMap& policy, const FeatureMap& reported);

// --- Definitions events -------------------------------------------------------

// data.event.last_update_time.event_time.
std::optional<std::int64_t> ParseLastUpdateTime(const rapidjson::Value* event);
struct VpsUpdate {
  std::uint64_t releaseDate = 0;
  std::string currentVersion;  // UTF-8
};
// data.event.vps_updated "release_date" and "current_version"; both needed.
std::optional<VpsUpdate> ParseVpsUpdated(const rapidjson::Value* event);

}  // namespace engb::avcontrol
