// The Internet Explorer (system) connection settings: the connection flags
// in "SavedLegacySettings" choose between the manual proxy, a configuration
// script and auto-discovery.
#include "common/logging.h"
#include "common/outside/corekit.h"
#include "tray/proxy/browser_settings.h"
#include "tray/proxy/core/detection_log_texts.h"
#include "tray/proxy/core/ie_settings_rules.h"
#include "tray/proxy/detection_names.h"

#include <memory>
#include <optional>
#include <string>

namespace engb::detect {

namespace {

constexpr ULONG kValueChars = 1024;
// Fewer characters can need more bytes: 400 characters of three bytes each make 1200 and are
// refused, although they fit kValueChars.
constexpr int kValueBytes = 1024;

// A string value as UTF-8; empty when it cannot be read, is longer than
// 1024 characters or does not convert into 1024 bytes.
std::optional<std::string> ReadUtf8Value(CRegistryTolvane& key, const wchar_t* name) {
  wchar_t wide[kValueChars];
  ULONG chars = kValueChars;
  if (key.QueryStringValue(name, wide, &chars) != ERROR_SUCCESS) return std::nullopt;
  char utf8[kValueBytes];
  // The length -1 converts the terminator too, so bytes counts it and the string leaves it out:
  // "proxy:8080" gives 11 and becomes 10 characters, an empty value gives 1 and becomes an empty
  // string. WC_ERR_INVALID_CHARS makes an unpaired surrogate a failure rather than a replacement
  // character.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  return std::string(utf8, static_cast<std::size_t>(bytes - 1));
}

LONG OpenInternetSettings(CRegistryTolvane& key) {
  key.m_hKey = nullptr;
  return key.Open(HKEY_CURRENT_USER, kInternetSettingsKey, KEY_READ);
}

// The manual proxy: "ProxyEnable" and "ProxyServer".
BrowserSetting ReadManualSetting() {
  CRegistryTolvane settings;
  if (OpenInternetSettings(settings) != ERROR_SUCCESS) return BrowserSetting::Failure(kDetectNoProxy);
  LogMessage(log::kIeManual);
  DWORD enabled = 0;
  // A missing or unreadable value counts as switched off.
  if (settings.QueryDWORDValue(kValueProxyEnable, enabled) != ERROR_SUCCESS) enabled = 0;
  if (enabled == 0) return BrowserSetting::Failure(kDetectNoProxy);
  const std::optional<std::string> server = ReadUtf8Value(settings, kValueProxyServer);
  if (!server) return BrowserSetting::Failure(kDetectNoProxy);
  return BrowserSetting::ManualProxy(ParseProxyServer(*server));
}

}  // namespace

// Lets one flags byte pick the source and then reads that source's own values. It catches nothing
// itself; an exception reaches the handler in GetProxyFromBrowserSettings.
BrowserSetting ReadInternetExplorerSetting() {
  CRegistryTolvane connections;
  connections.m_hKey = nullptr;
  if (connections.Open(HKEY_CURRENT_USER, kConnectionsKey, KEY_READ) != ERROR_SUCCESS) {
    return BrowserSetting::Failure(kDetectNoProxy);
  }
  BYTE* data = nullptr;
  ULONG bytes = 0;
  if (connections.QueryBinaryValue(kValueSavedLegacySettings, data, bytes) != ERROR_SUCCESS) {
    return BrowserSetting::Failure(kDetectNoProxy);
  }
  // data is owned from here on, so each return below frees it with delete[].
  const std::unique_ptr<BYTE[]> owned(data);
  LogMessage(log::kSavedLegacySettingsLength, static_cast<int>(bytes));
  // Reading index n takes n + 1 bytes, hence <= and not <.
  if (bytes <= kConnectionFlagsOffset) return BrowserSetting::Failure(kDetectIeSettingsUnreadable);

  switch (ConnectionFromFlags(data[kConnectionFlagsOffset])) {
    case IeConnection::Direct: return BrowserSetting::Failure(kDetectNoProxy);
    case IeConnection::Manual: return ReadManualSetting();
    case IeConnection::Script: {
      CRegistryTolvane settings;
      // With a script chosen, an unreadable address is an error of its own; the manual branch
      // reports its gaps as kDetectNoProxy.
      if (OpenInternetSettings(settings) != ERROR_SUCCESS) return BrowserSetting::Failure(kDetectIeSettingsUnreadable);
      const std::optional<std::string> url = ReadUtf8Value(settings, kValueAutoConfigUrl);
      if (!url) return BrowserSetting::Failure(kDetectIeSettingsUnreadable);
      LogMessage(log::kIeSettings, 0, url->c_str());
      // An empty script address leaves the manual settings.
      return url->empty() ? ReadManualSetting() : BrowserSetting::ScriptAt(*url);
    }
    case IeConnection::AutoDetect: LogMessage(log::kIeSettings, 1, ""); return BrowserSetting::Discover();
  }
  // Reached only when ConnectionFromFlags yields a value outside the four cases.
  return BrowserSetting::Failure(kDetectNoProxy);
}

}  // namespace engb::detect
