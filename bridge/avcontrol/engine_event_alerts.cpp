/*
 * Turns Kiv's events into alerts for the client manager or into stored update records, and follows
 * up restart requests and shield changes later. The event handlers parse the command's event,
 * consult the policy database where a rule matters, and then post or store. A restart alert may
 * have to wait: its text stays in a shared buffer under the restart-text lock until
 * SendDelayedAlert posts it. The delayed shield check fetches the policy from Kiv and either
 * raises an alert or asks for the earlier one to be acknowledged.
 */
#include "bridge/avcontrol/engine_event_alerts.h"

#include "bridge/avcontrol/agent_key.h"
#include "bridge/avcontrol/client_manager.h"
#include "bridge/avcontrol/core/engine_alerts.h"
#include "bridge/channel/channel_state.h"
#include "bridge/channel/engine_events.h"
#include "bridge/channel/http_server.h"
#include "bridge/channel/outgoing_client.h"
#include "bridge/channel/secured_message.h"
#include "bridge/service_messages.h"
#include "common/logging.h"
#include "common/outside/restartkit.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"

#include <memory>
#include <vector>

using namespace engb::avcontrol;
using engb::bridge::kMsgAutoAcknowledge;
using engb::bridge::kMsgRestartAlert;
using engb::bridge::kMsgStateRefresh;

namespace {

constexpr char kPolicyStatusData[] = "\"module\": \"quenvar_business\"";

// The text of the last restart request, read by timer 24 (restart-text lock).
std::string& RestartAlertBuffer() {
  // There is one text for the whole process, so a newer request replaces one that is still
  // waiting. Hold RestartTextLock for as long as the reference or its c_str is in use.
  static std::string text;
  return text;
}

// "data"."event" of the command (null without it); document keeps it.
const rapidjson::Value* EventOf(const CCommandFromKiv& command, rapidjson::Document& document) {
  // The pointer leads into document, which the caller must therefore keep alive while reading the
  // event.
  const rapidjson::Value* event = nullptr;
  command.GetDataMember(&event, document, "event");
  return event;
}

// The alert rules of one event type; the list owns its records.
struct AlertRules {
  std::vector<CAlertEventType*> rules;
  // The destructor frees the records on every way out of the handler, early returns included.
  ~AlertRules() { FreeRecords(rules); }
};

}  // namespace

void CThreatDetectedFromKiv::ParseAndRaiseAlert(const CCommandFromKiv& command, CHttpServer&) {
  rapidjson::Document document;
  ThreatFields threat;
  switch (ParseThreat(EventOf(command, document), &threat)) {
    case ThreatParse::NoEvent:
      return;
    case ThreatParse::NoThreatArray:
      LogMessage("ParseThreatArray failed");
      return;
    case ThreatParse::Ok:
      break;
  }
  const char category = ThreatCategory(threat.virusType);
  AlertRules rules;
  {
    // The database is open only while the rules are read; the records in rules are used after it
    // has closed.
    CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
    db.GetAlertEventTypes(rules.rules, "event_type_id", kAlertThreatDetected);
    db.CloseDB();
  }
  if (rules.rules.size() > 1) LogMessage("Multiple alert configurations of same type, this may result in conflicts");
  bool monitored = false;
  for (const CAlertEventType* rule : rules.rules) {
    const char* categories = rule->GetMonitoredCategories();
    // One rule that lists the category's character is enough. A rule without a category list
    // matches nothing.
    if (categories != nullptr && std::string(categories).find(category) != std::string::npos) monitored = true;
  }
  if (!monitored) {
    LogMessage("Threat not monitored");
    return;
  }
  // Checked only after the rules, so a threat nobody monitors is logged as such even when its name
  // is missing.
  if (!threat.objectName) {
    LogMessage("object_name is invalid for threat_detected");
    return;
  }
  const auto text = ThreatAlertText(threat);
  if (!text) return;
  LogMessage("CThreatDetectedFromKiv::ParseAndRaiseAlert(%s)", text->c_str());
  PostToClientManager(kAlertThreatDetected, text->c_str());
}

void CRestartShutdownRequest::ParseAndRaiseAlert(const CCommandFromKiv& command, CHttpServer&) {
  rapidjson::Document document;
  RestartFields request;
  ParseRestartRequest(EventOf(command, document), &request);
  int delay = -1;
  {
    CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
    CRestartPolicySettings settings;
    const bool have = db.GetRestartPolicySettings(settings);
    // have tells RestartAlertDelay whether settings was filled from the database, so the case
    // without a stored policy is decided there.
    delay = RestartAlertDelay(have, settings.GetMode(), settings.GetDelayMinutes(), settings.GetDelaySeconds());
  }
  const int safe = SafeRestartQuery(0);
  LogMessage("CRestartShutdownRequest::ParseAndRaiseAlert(%d,%d,%d,%d)", request.reason, request.type, delay, safe);

  // Held from writing the buffer until its text has been posted, so that another connection thread
  // cannot replace the string in between.
  std::unique_lock<std::mutex> guard(engb::channel::RestartTextLock());
  RestartAlertBuffer() = RestartAlertText(request);
  // A non-zero answer from SafeRestartQuery or a delay below 1 sends the alert at once; otherwise
  // the service window gets the delay and the text waits in the buffer.
  if (safe != 0 || delay < 1) {
    PostToClientManager(kAlertRestartRequested, RestartAlertBuffer().c_str());
    return;
  }
  // The text is complete by now, and posting the message does not need the lock.
  guard.unlock();
  PostToServiceWindow(kMsgRestartAlert, 0, delay);
}

void CRestartShutdownRequest::SendDelayedAlert() {
  LogMessage("Processing delayed restart required...");
  // Takes the same lock as the handler, so the text posted here is that of the latest request.
  std::lock_guard<std::mutex> guard(engb::channel::RestartTextLock());
  PostToClientManager(kAlertRestartRequested, RestartAlertBuffer().c_str());
}

bool CLastUpdateTime::Store(const CCommandFromKiv& command, CHttpServer&) {
  rapidjson::Document document;
  const auto time = ParseLastUpdateTime(EventOf(command, document));
  // Nothing is written unless the event was parsed completely; the result tells the channel which
  // case it was.
  if (!time) return false;
  WriteLastUpdateTime(*time);
  return true;
}

bool CVpsUpdated::Store(const CCommandFromKiv& command, CHttpServer&) {
  rapidjson::Document document;
  const auto update = ParseVpsUpdated(EventOf(command, document));
  if (!update) return false;
  WriteDefinitionsRelease(update->releaseDate, update->currentVersion);
  return true;
}

void CShieldChangeFromKiv::ProcessDelayedShieldChange(CHttpServer* server) {
  LogMessage("Processing delayed shield change...");
  if (server == nullptr) return;
  // GetServerPolicyStatus: the policy's states as Kiv applies them.
  COutgoingClient client(server->stopping());
  // Without a policy answer from Kiv the check ends here, with neither an alert nor an
  // acknowledgement.
  if (!client.Command(&server->crypto(), "get_policy_status", kPolicyStatusData)) return;
  if (client.HasReply()) LogMessage("GetServerPolicyStatus = %s", client.Reply().c_str());
  const auto policy = ParsePolicyStatus(client.Reply());  // CStatusFromKiv
  if (!policy) return;

  std::string disabled;
  {
    // The lock covers only the comparison with the reported states, not the exchange with Kiv
    // above, which could hold up other threads.
    std::lock_guard<std::mutex> guard(engb::channel::FeatureMapLock());
    disabled = DisabledFeatures(*policy, ReportedFeatureStates());
  }
  LogMessage("CShieldChangeFromKiv::CompareFeatureStatusAndGenerateAlert(%s)", disabled.c_str());
  if (!disabled.empty()) {
    // The list of disabled features is the alert's text. An empty list means that reported states
    // and policy agree, so an earlier alert of this type may be cleared.
    PostToClientManager(kAlertFeaturesDisabled, disabled.c_str());
  } else {
    PostToServiceWindow(kMsgAutoAcknowledge, kAlertFeaturesDisabled);
  }
}

void AutoAcknowledge(short alertType, IAuthInstance* auth) {
  CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
  // All three conditions must hold; the rule is looked up only when such an alert was sent and
  // auth is present.
  if (db.DidWeSendThisTypeOfAlert(alertType) && auth != nullptr && db.IsAutoAcknowledgeEnabled(alertType)) {
    // The read is finished, so the database is closed before the acknowledgement goes out.
    db.CloseDB();
    auth->AcknowledgeAlert(alertType);
  }
}

ChannelHandlers EngineAlertHandlers() {
  ChannelHandlers handlers;
  handlers.threatDetected = CThreatDetectedFromKiv::ParseAndRaiseAlert;
  handlers.restartShutdownRequest = CRestartShutdownRequest::ParseAndRaiseAlert;
  handlers.lastUpdateTime = CLastUpdateTime::Store;
  handlers.vpsUpdated = CVpsUpdated::Store;
  return handlers;
}
