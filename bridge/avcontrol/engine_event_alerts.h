// The alerts and records behind Kiv's events: threats and restart requests
// become alerts for the client manager, update events keep their times and
// versions in the agent's key, and a shield change leads, five minutes after
// the last one, to a comparison of the reported protection features with the
// policy's (on the service window's timer).
//
// The four event handlers are registered with the channel at service start
// and run on connection threads; the timer and message work runs on the
// service thread.
#pragma once

#include "bridge/channel/channel_handlers.h"
#include "common/outside/passgate.h"

#include <string>

class CCommandFromKiv;
class CHttpServer;

class CThreatDetectedFromKiv {
 public:
  static void ParseAndRaiseAlert(const CCommandFromKiv& command, CHttpServer& server);
};

class CRestartShutdownRequest {
 public:
  static void ParseAndRaiseAlert(const CCommandFromKiv& command, CHttpServer& server);
  // Timer 24: the restart alert that waited for its delay.
  static void SendDelayedAlert();
};

class CLastUpdateTime {
 public:
  // False, storing nothing, when the event lacks its fields.
  static bool Store(const CCommandFromKiv& command, CHttpServer& server);
};

class CVpsUpdated {
 public:
  // False, storing nothing, when the event lacks its fields.
  static bool Store(const CCommandFromKiv& command, CHttpServer& server);
};

class CShieldChangeFromKiv {
 public:
  // Timer 23: asks Kiv for the policy's feature states and compares them
  // with the reported ones.
  static void ProcessDelayedShieldChange(CHttpServer* server);
};

// Message 1121: acknowledges an alert type whose condition has cleared, when
// such an alert was sent and the rule asks for it.
void AutoAcknowledge(short alertType, IAuthInstance* auth);

// The handlers to register with the channel (the management handlers are
// added by the caller).
ChannelHandlers EngineAlertHandlers();
