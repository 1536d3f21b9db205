// The checks the tray runs once, two seconds after it started (timer 1):
// the user's default browser for the client manager's login check, the
// notice the installer left for this user ("JI"), the first proxy refresh
// and the network question.
#pragma once

#include "tray/service_actions.h"

#include <optional>
#include <string>

namespace engb::tray {

// The default web browser's program path (lower case), from the user's http
// association; empty when any registry read fails.
std::optional<std::wstring> FindDefaultBrowser();

// The notice string for the "JI" value, or 0 for none.
unsigned NoticeForInstallFlag(unsigned long value);

// Runs the checks in their order; the proxy refresh and the notice go
// through actions. The caller arms the proxy refresh timer afterwards.
void RunStartupChecks(IServiceActions& actions);

}  // namespace engb::tray
