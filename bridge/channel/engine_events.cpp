/*
 * Turns one reported event into its effects inside and outside the service. DispatchEngineEvent
 * reads the kind and the event text, passes the text to the reporting interface for most kinds,
 * and then does the local work: storing a scan summary, updating feature states, calling a
 * registered handler, signalling a named event or posting to the service window. The scan helpers
 * parse the command again to read single members. The feature-state map is shared and needs its
 * lock.
 */
#include "bridge/channel/engine_events.h"

#include "bridge/channel/channel_handlers.h"
#include "bridge/channel/channel_state.h"
#include "bridge/channel/http_server.h"
#include "bridge/channel/secured_message.h"
#include "bridge/service_messages.h"
#include "common/core/phase_timer.h"
#include "common/logging.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "common/sec_attrib.h"
#include "common/win/unique_handle.h"

#include <rapidjson/document.h>

#include <atomic>

using namespace engb::channel;
using namespace engb::bridge;

namespace {

constexpr wchar_t kRestartShutdownEvent[] = L"Global\\AV_restart_shutdown_request_EVENT_NAME";
constexpr wchar_t kComponentsChangedEvent[] = L"Global\\AV_components_change_completed_EVENT_NAME";
constexpr short kAlertDefinitionsOutOfDate = 2;

// "data"."event".<name> of the command, when it is an object.
const rapidjson::Value* EventMember(const CCommandFromKiv& command, rapidjson::Document& document, const char* name) {
  // The returned pointer points into document, so the caller must keep document alive and
  // unchanged while using it.
  const rapidjson::Value* event = nullptr;
  if (!command.GetDataMember(&event, document, "event") || !event->IsObject()) return nullptr;
  const auto member = event->FindMember(name);
  return member == event->MemberEnd() || !member->value.IsObject() ? nullptr : &member->value;
}

// Accepts a null object, so the result of EventMember can be passed in directly. A time written as
// "5" or 5.0 is refused, and *value then stays as it was.
bool ReadInt64(const rapidjson::Value* object, const char* name, std::int64_t* value) {
  if (object == nullptr) return false;
  const auto member = object->FindMember(name);
  if (member == object->MemberEnd() || !member->value.IsInt64()) return false;
  *value = member->value.GetInt64();
  return true;
}

void ScanStarted(const CCommandFromKiv& command) {
  rapidjson::Document document;
  std::int64_t time = 0;
  // Without a usable time nothing is written, and the database is not even opened.
  if (!ReadInt64(EventMember(command, document, "scan_started"), "event_time", &time)) return;
  const engb::phases::PhaseScope timed(engb::phases::kOutside);
  CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbWrite, engb::kPolicyDbBusyMs);
  CLastScanSummary summary(time);
  db.SetLastScanSummary(summary);
}

void ScanFinished(const CCommandFromKiv& command, IAuthInstance* auth) {
  rapidjson::Document document;
  const rapidjson::Value* event = EventMember(command, document, "scan_finished2");
  std::int64_t time = 0;
  // Once this check has passed, event is known not to be null, which the member lookup below
  // relies on.
  if (!ReadInt64(event, "event_time", &time) || auth == nullptr) return;
  // The count is optional: missing, not an integer or beyond 32 bits, it is reported as 0.
  int infections = 0;
  const auto member = event->FindMember("infections");
  if (member != event->MemberEnd() && member->value.IsInt()) infections = member->value.GetInt();
  CLastScanSummary summary(time, infections);
  const engb::phases::PhaseScope timed(engb::phases::kOutside);
  auth->ReportLastScanSummary(&summary);
}

void ShieldChanged(const CCommandFromKiv& command) {
  {
    // The inner block releases the lock before the message is posted, so the window's thread does
    // not find it held by this one.
    std::lock_guard<std::mutex> guard(FeatureMapLock());
    UpdateFeatureStates(command.raw(), &ReportedFeatureStates());
  }
  // Posted even when the command changed no state, since the result of the update is not looked
  // at.
  PostToServiceWindow(kMsgShieldChange);
}

}  // namespace

// Created on the first call and kept until the process ends. The lock is not taken here: callers
// must hold it for as long as they use the reference.
FeatureStates& ReportedFeatureStates() {
  static FeatureStates states;
  return states;
}

void SignalNamedEvent(const wchar_t* name) {
  // Opens the event if the name already exists, otherwise creates it. The handle closes on return,
  // and an event nobody else holds vanishes with it, so the signal reaches only processes that
  // already have it open.
  engb::unique_handle event(::CreateEventExW(CSecAttrib::Shared(CSecAttrib::Kind::Event).get(), name,
                                             CREATE_EVENT_MANUAL_RESET,
                                             CSecAttrib::UserRights(CSecAttrib::Kind::Event)));
  if (!event) return;
  LogMessage("Av event signalling...");
  ::SetEvent(event.get());
}

bool PostToServiceWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  // Finds the window by its title alone. True means that the message was queued, not that it was
  // handled.
  HWND window = ::FindWindowW(nullptr, kServiceWindowName);
  return window != nullptr && ::PostMessageW(window, message, wParam, lParam);
}

void DispatchEngineEvent(const CCommandFromKiv& command, CHttpServer& server) {
  const int kind = command.GetEventKind();
  std::string text;
  const bool usable = command.GetEventText(&text) && !text.empty();
  IReportingInterface* reporting = server.reporting();
  // A copy taken once, so the whole dispatch works with the same set of handlers.
  const ChannelHandlers handlers = GetChannelHandlers();
  // Takes the reporting method as a parameter so that the null check and the timing stand in one
  // place. Without a reporting interface only this step is skipped; the local work still runs.
  auto report = [&](bool (IReportingInterface::*operation)(const char*)) {
    const engb::phases::PhaseScope timed(engb::phases::kOutside);
    if (reporting != nullptr) (reporting->*operation)(text.c_str());
  };

  // Handled before the text check because this kind only raises a signal and does not need the
  // event text.
  if (kind == kEventComponentsChangeCompleted) {
    SignalNamedEvent(kComponentsChangedEvent);
    return;
  }
  if (!usable) return;
  switch (kind) {
    case kEventShieldChange:
      report(&IReportingInterface::ReportShieldChange);
      ShieldChanged(command);
      break;
    case kEventThreatDetected:
      report(&IReportingInterface::ReportThreatDetected);
      if (handlers.threatDetected) handlers.threatDetected(command, server);
      break;
    case kEventScanStarted:
      report(&IReportingInterface::ReportScanStarted);
      ScanStarted(command);
      break;
    case kEventScanFinished:
      report(&IReportingInterface::ReportScanFinished);
      ScanFinished(command, server.auth());
      break;
    case kEventUpdateStarted:
      report(&IReportingInterface::ReportUpdateStarted);
      break;
    case kEventUpdateFinished:
      report(&IReportingInterface::ReportUpdateFinished);
      PostToServiceWindow(kMsgStateRefresh);
      break;
    case kEventRestartShutdownRequest:
      report(&IReportingInterface::ReportRestartRequest);
      // The handler runs before the signal, so processes waiting on the event wake only after it
      // has returned.
      if (handlers.restartShutdownRequest) handlers.restartShutdownRequest(command, server);
      SignalNamedEvent(kRestartShutdownEvent);
      break;
    case kEventLastUpdateTime:
      // The refresh is posted only when a handler is registered and returns true.
      if (handlers.lastUpdateTime && handlers.lastUpdateTime(command, server)) PostToServiceWindow(kMsgStateRefresh);
      break;
    case kEventVpsUpdated:
      if (handlers.vpsUpdated && handlers.vpsUpdated(command, server)) {
        // Both messages go to the same window's queue, the refresh ahead of the acknowledgement.
        PostToServiceWindow(kMsgStateRefresh);
        PostToServiceWindow(kMsgAutoAcknowledge, kAlertDefinitionsOutOfDate);
      }
      break;
    // Kind 0 and unknown kinds have no effect.
    default:
      break;
  }
}
