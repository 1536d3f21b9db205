// Opening web pages and the antivirus program from the tray.
//
// OpenUrl hands a link to the shell's "open" verb on a worker thread of its
// own (the user-interface thread runs in the multithreaded COM apartment) and
// waits for it. Only web pages are opened: links come from settings, the
// policy and pipe messages, and anything else could make the shell run a
// program.
#pragma once

#include <string>

namespace engb::tray {

// True when the shell accepted the link (its result was above 32).
bool OpenUrl(const std::string& url);

// Opens the page the policy configures under key ("management_url",
// "eula_url", "online_help"), else the management portal of the settings.
bool OpenServiceConfigUrl(const char* key);

// Starts the antivirus user interface; true when the process was created.
bool LaunchAvUi();

}  // namespace engb::tray
