// What the service does with the events Kiv reports ("event" commands on
// "/secured"): forward the event text to the reporting interface, keep the
// reported feature states, store scan summaries, signal named events for
// other processes and post work to the service window. The alert handling of
// four kinds lives with the alerting code (see channel_handlers.h).
#pragma once

#include "bridge/channel/core/messages.h"

#include <windows.h>

class CCommandFromKiv;
class CHttpServer;

// Dispatches one event command by its kind (the reply is the caller's).
void DispatchEngineEvent(const CCommandFromKiv& command, CHttpServer& server);

// The feature states Kiv reported last, guarded by FeatureMapLock().
engb::channel::FeatureStates& ReportedFeatureStates();

// Signals a named event that other processes may hold open (manual reset,
// created with the shared security attributes).
void SignalNamedEvent(const wchar_t* name);

// Posts a message to the service window; false when the window is absent.
bool PostToServiceWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
