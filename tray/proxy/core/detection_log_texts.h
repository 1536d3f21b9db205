// Log formats of proxy detection and of the tray's proxy refresh. Support
// reads these lines, so each text lives here once.
#pragma once

namespace engb::detect::log {

// Detection as a whole.
inline constexpr char kAutoDetected[] = "System autodetected proxy (%s:%hu)";
inline constexpr char kBrowserDetected[] = "Detected browser proxy (%s:%hu)";
inline constexpr char kNoProxyDetected[] = "No proxy detected (uri=%s)";

// Internet Explorer and system settings.
inline constexpr char kSavedLegacySettingsLength[] = "SavedLegacySettings len = %d";
inline constexpr char kIeSettings[] = "GetIEProxySettings(%d, %s)";
inline constexpr char kIeManual[] = "GetProxyFromIE -- Internet Settings";

// Firefox.
inline constexpr char kFirefoxProfile[] = "GetProxyFromFirefox firefoxProfile=%S";
inline constexpr char kFirefoxHost[] = "GetProxyFromFirefox proxy.host=%s";
inline constexpr char kFirefoxScript[] = "GetProxyFromFirefox scriptUrl=%s";

// Opera.
inline constexpr char kOperaInstallation[] = "operaInstalationPath=%S";
inline constexpr char kOperaMultiUser[] = "operaMultiUserFlagInt=%d";
inline constexpr char kOperaPreferencesFolder[] = "operaConfIniDir=%S";
inline constexpr char kOperaProfile[] = "GetOperaProfile(preferenceA[i].iniPath=%S";
inline constexpr char kOperaUseHttp[] = "GetProxyFromOpera iuseHTTP=%d";
inline constexpr char kOperaUseAuto[] = "GetProxyFromOpera iuseAuto=%d";

// Scripts and the auto-proxy engine.
inline constexpr char kScriptRequest[] = "ProcessProxyScriptRequest(%s, %S";
inline constexpr char kEvaluationFailed[] = "CProxyDetectorWindows::DetectProxyWin(dwResult = %d)";
inline constexpr char kEvaluationAnswer[] = "CProxyDetectorWindows::DetectProxyWin(proxyText = %s)";
inline constexpr char kAnswerText[] = "proxyStr = %s";
inline constexpr char kEngineUnavailable[] = "CProxyDetectorWindows::DetectProxyWin(jsproxy unavailable = %d), using WinHTTP";
inline constexpr char kDiscoveryFailed[] = "CProxyDetectorWindows::DetectAutoProxyUrl(dwResult = %d)";
inline constexpr char kDiscoveredScript[] = "CProxyDetectorWindows::DetectAutoProxyUrl(scriptUrl = %s)";

// The refresh.
inline constexpr char kBrowserSettingsFailed[] = "GetProxyFromBrowserSettings failed with %d";
inline constexpr char kScriptFailed[] = "GetProxyFromScript failed with %d";

}  // namespace engb::detect::log
