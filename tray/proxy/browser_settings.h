// Readers of the proxy settings of the system and of the installed browsers.
// Each reads only the browser's own registry values and profile files, logs
// what it found, and tells what the settings ask for; following a script or
// auto-discovery is the detector's part (CProxyDetector).
//
// Result codes of a failed read: 7 when nothing is configured or the browser
// or its settings are absent, 6 when settings are present but unreadable or
// incomplete, 13 when the Internet Explorer connection settings are
// unreadable.
#pragma once

#include "tray/proxy/core/browser_setting.h"

namespace engb::detect {

// The Internet Explorer (system) connection settings of the current user.
BrowserSetting ReadInternetExplorerSetting();

// The first Firefox profile of the current user.
BrowserSetting ReadFirefoxSetting();

// The preferences of the installed Opera.
BrowserSetting ReadOperaSetting();

}  // namespace engb::detect
