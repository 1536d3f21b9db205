// Firefox: the proxy preferences of the first profile in the user's roaming
// profiles folder, read from its "prefs.js" and nothing else.
#include "common/logging.h"
#include "tray/proxy/browser_settings.h"
#include "tray/proxy/core/browser_prefs.h"
#include "tray/proxy/core/detection_log_texts.h"
#include "tray/proxy/detection_names.h"
#include "tray/proxy/known_folders.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace engb::detect {

namespace {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file; empty when it cannot be opened (missing, or locked by a
// running browser) or read.
std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  // The caller tells two cases apart: nullopt, for a file not opened or read, ends as
  // kDetectNoProxy, while an opened file of zero bytes ends as kDetectSettingsUnreadable.
  const std::unique_ptr<std::FILE, FileClose> file(::_wfopen(path.c_str(), L"rb"));
  if (!file) return std::nullopt;
  std::string text;
  char block[4096];
  size_t read;
  while ((read = std::fread(block, 1, sizeof block, file.get())) > 0) text.append(block, read);
  // fread returns 0 both at the end and on an error; without this check half a file would pass for
  // the whole.
  if (std::ferror(file.get())) return std::nullopt;
  return text;
}

}  // namespace

// Follows the path from the roaming folder to the preferences file and then reads the proxy type,
// which decides what else is needed. Anything missing up to and including the type means
// kDetectNoProxy; a chosen mode without its host, port or address means kDetectSettingsUnreadable,
// as does an exception.
BrowserSetting ReadFirefoxSetting() try {
  const std::wstring appData = RoamingAppDataFolder();
  if (appData.empty()) return BrowserSetting::Failure(kDetectNoProxy);
  const std::wstring profiles = appData + L"\\" + kFirefoxProfilesFolder;
  if (!IsFolder(profiles)) return BrowserSetting::Failure(kDetectNoProxy);
  // Takes the entry that the directory search yields first, without asking which profile Firefox
  // uses. If that is a plain file, the attribute check below finds no preferences under it.
  const std::wstring profile = FirstEntry(profiles, L"*.*");
  if (profile.empty()) return BrowserSetting::Failure(kDetectNoProxy);
  // No separator is added here, so the constants around the profile name have to bring the
  // backslashes.
  const std::wstring prefsFile = profiles + profile + kFirefoxPrefsFile;
  if (::GetFileAttributesW(prefsFile.c_str()) == INVALID_FILE_ATTRIBUTES) return BrowserSetting::Failure(kDetectNoProxy);

  LogMessage(log::kFirefoxProfile, prefsFile.c_str());
  const std::optional<std::string> prefs = ReadWholeFile(prefsFile);
  if (!prefs) return BrowserSetting::Failure(kDetectNoProxy);
  if (prefs->empty()) return BrowserSetting::Failure(kDetectSettingsUnreadable);

  const std::optional<std::string> type = FindFirefoxPreference(*prefs, kFirefoxProxyType);
  if (!type) return BrowserSetting::Failure(kDetectNoProxy);
  switch (PreferenceNumber(*type)) {
    case kFirefoxManual: {
      const std::optional<std::string> host = FindFirefoxPreference(*prefs, kFirefoxHttpHost);
      if (!host) return BrowserSetting::Failure(kDetectSettingsUnreadable);
      LogMessage(log::kFirefoxHost, host->c_str());
      const std::optional<std::string> port = FindFirefoxPreference(*prefs, kFirefoxHttpPort);
      // The port is required as well: no default is assumed for a host without one.
      if (!port) return BrowserSetting::Failure(kDetectSettingsUnreadable);
      return BrowserSetting::ManualProxy({*host, static_cast<std::uint16_t>(PreferenceNumber(*port))});
    }
    case kFirefoxScript: {
      const std::optional<std::string> url = FindFirefoxPreference(*prefs, kFirefoxScriptUrl);
      if (!url) return BrowserSetting::Failure(kDetectSettingsUnreadable);
      LogMessage(log::kFirefoxScript, url->c_str());
      return BrowserSetting::ScriptAt(*url);
    }
    case kFirefoxAutoDetect: return BrowserSetting::Discover();
    default: return BrowserSetting::Failure(kDetectNoProxy);
  }
} catch (const std::exception&) {
  return BrowserSetting::Failure(kDetectSettingsUnreadable);
}

}  // namespace engb::detect
