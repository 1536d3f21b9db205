// Names outside the program that proxy detection reads: the browsers'
// registry keys, values and files, the libraries of the Windows auto-proxy
// engine and their exports, and the folder of downloaded scripts.
#pragma once

namespace engb::detect {

// Internet Explorer and system settings, under HKEY_CURRENT_USER.
inline constexpr wchar_t kInternetSettingsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr wchar_t kConnectionsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
inline constexpr wchar_t kValueSavedLegacySettings[] = L"SavedLegacySettings";
inline constexpr wchar_t kValueAutoConfigUrl[] = L"AutoConfigURL";
inline constexpr wchar_t kValueProxyEnable[] = L"ProxyEnable";
inline constexpr wchar_t kValueProxyServer[] = L"ProxyServer";

// Firefox, below the roaming application-data folder.
inline constexpr wchar_t kFirefoxProfilesFolder[] = L"mozilla\\firefox\\profiles\\";
inline constexpr wchar_t kFirefoxPrefsFile[] = L"\\prefs.js";
inline constexpr char kFirefoxProxyType[] = "network.proxy.type";
inline constexpr char kFirefoxHttpHost[] = "network.proxy.http";
inline constexpr char kFirefoxHttpPort[] = "network.proxy.http_port";
inline constexpr char kFirefoxScriptUrl[] = "network.proxy.autoconfig_url";

// Opera: installation records under HKEY_LOCAL_MACHINE, tried in this order,
// and the preference files.
inline constexpr wchar_t kOperaKey[] = L"Software\\Opera Software";
inline constexpr const wchar_t* kOperaInstallationValues[] = {L"Last Directory3", L"Last Beta Directory"};
inline constexpr wchar_t kOperaExe[] = L"opera.exe";
inline constexpr wchar_t kOperaIniPattern[] = L"opera*.ini";
inline constexpr wchar_t kOperaProfileFolder[] = L"profile";
// Multi-user installations keep the preferences in
// <roaming application data>\opera\<last folder of the installation>.
inline constexpr wchar_t kOperaUserFolder[] = L"\\opera\\";
inline constexpr wchar_t kOperaSystemSection[] = L"System";
inline constexpr wchar_t kOperaMultiUser[] = L"Multi User";
inline constexpr wchar_t kOperaProxySection[] = L"Proxy";
inline constexpr char kOperaProxySectionNarrow[] = "Proxy";
inline constexpr wchar_t kOperaUseHttp[] = L"Use HTTP";
inline constexpr char kOperaHttpServer[] = "HTTP server";
inline constexpr wchar_t kOperaUseAutoConfig[] = L"Use Automatic Proxy Configuration";
inline constexpr char kOperaAutoConfigUrl[] = "Automatic Proxy Configuration URL";

// The Windows auto-proxy engine.
inline constexpr wchar_t kJsProxyLibrary[] = L"jsproxy.dll";
inline constexpr char kInitializeAutoProxy[] = "InternetInitializeAutoProxyDll";
inline constexpr char kDeInitializeAutoProxy[] = "InternetDeInitializeAutoProxyDll";
inline constexpr char kGetProxyInfo[] = "InternetGetProxyInfo";
inline constexpr wchar_t kWinInetLibrary[] = L"wininet.dll";
inline constexpr char kDetectAutoProxyUrl[] = "DetectAutoProxyUrl";

// Downloaded scripts: <local application data>\Quenvar Software\Halvorn\Temp\<name>.
inline constexpr const wchar_t* kScriptFolderLevels[] = {L"\\Quenvar Software\\", L"Halvorn\\", L"Temp"};

}  // namespace engb::detect
