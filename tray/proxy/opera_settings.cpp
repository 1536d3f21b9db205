// Opera: the installation named in the registry (the release, then the beta)
// and its preferences file, either in the installation's "profile" folder
// (single-user installations) or in the user's roaming "opera" folder.
#include "common/install_locations.h"
#include "common/logging.h"
#include "common/outside/corekit.h"
#include "tray/proxy/browser_settings.h"
#include "tray/proxy/core/browser_prefs.h"
#include "tray/proxy/core/detection_log_texts.h"
#include "tray/proxy/detection_names.h"
#include "tray/proxy/known_folders.h"

#include <windows.h>

#include <exception>
#include <optional>
#include <string>

namespace engb::detect {

namespace {

constexpr ULONG kFolderChars = 260;
constexpr DWORD kValueBytes = 200;

std::wstring WithBackslash(std::wstring folder) {
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder;
}

// The preferences file of the installation recorded in value, when the
// installation and the file are there.
std::optional<std::wstring> PreferencesOf(CRegistryTolvane& operaKey, const wchar_t* value) {
  wchar_t buffer[kFolderChars];
  ULONG chars = kFolderChars;
  if (operaKey.QueryStringValue(value, buffer, &chars) != ERROR_SUCCESS) return std::nullopt;
  std::wstring installation = buffer;
  // Later steps append a backslash themselves and take the text after the last one as the folder
  // name, so "C:\Apps\Opera\" has to become "C:\Apps\Opera" first.
  while (!installation.empty() && (installation.back() == L'\\' || installation.back() == L'/')) {
    installation.pop_back();
  }
  LogMessage(log::kOperaInstallation, installation.c_str());

  bool hasProgram = false;
  // Multi-user is assumed unless an ini file says 0: a missing ini file leaves the default, and a
  // missing entry yields -1, which is not 0 either.
  bool multiUser = true;
  if (IsFolder(installation)) {
    hasProgram = FileExists((installation + L"\\" + kOperaExe).c_str());
    const std::wstring ini = FirstEntry(installation, kOperaIniPattern);
    if (!ini.empty()) {
      const int flag = static_cast<int>(::GetPrivateProfileIntW(kOperaSystemSection, kOperaMultiUser, -1,
                                                                (installation + L"\\" + ini).c_str()));
      LogMessage(log::kOperaMultiUser, flag);
      multiUser = flag != 0;
    }
  }

  std::wstring folder;
  if (!multiUser) {
    folder = installation + L"\\" + kOperaProfileFolder;
  } else {
    // The user's folder is named after the last part of the installation path: "C:\Apps\Opera"
    // gives "Opera", added to the roaming folder and kOperaUserFolder. Nothing puts a separator
    // between them, so kOperaUserFolder has to contain it.
    const std::size_t slash = installation.rfind(L'\\');
    folder = RoamingAppDataFolder() + kOperaUserFolder +
             (slash == std::wstring::npos ? installation : installation.substr(slash + 1));
  }
  LogMessage(log::kOperaPreferencesFolder, folder.c_str());

  const std::wstring ini = FirstEntry(folder, kOperaIniPattern);
  if (ini.empty() || !hasProgram) return std::nullopt;
  const std::wstring prefs = WithBackslash(folder) + ini;
  if (!FileExists(prefs.c_str())) return std::nullopt;
  LogMessage(log::kOperaProfile, prefs.c_str());
  return prefs;
}

// A narrow value of the "Proxy" section that counts only with 3 to 197
// characters.
std::optional<std::string> ReadProxyText(const std::string& ansiPath, const char* name) {
  // A value too long for the buffer is cut to 199 characters (kValueBytes - 1). That is still
  // above the 197 allowed, so it is rejected and a truncated address is not used.
  char value[kValueBytes] = {};
  const DWORD length = ::GetPrivateProfileStringA(kOperaProxySectionNarrow, name, "", value, kValueBytes, ansiPath.c_str());
  const std::string text(value, length);
  if (!IsUsableOperaValue(text)) return std::nullopt;
  return text;
}

// The first call only measures, terminator included, and the resize drops that byte again: a path
// of 20 ASCII characters measures 21 and ends as 20. ReadProxyText needs the narrow form for
// GetPrivateProfileStringA.
std::string AnsiPath(const std::wstring& path) {
  const int bytes = ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string ansi(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, ansi.data(), bytes, nullptr, nullptr);
  ansi.resize(static_cast<std::size_t>(bytes - 1));
  return ansi;
}

}  // namespace

// Finds the preferences file first, then lets the manual proxy go before the script address. A
// missing installation or switches that are off mean kDetectNoProxy; a switch that is on without a
// usable value, or an exception, means kDetectSettingsUnreadable.
BrowserSetting ReadOperaSetting() try {
  std::optional<std::wstring> prefs;
  CRegistryTolvane operaKey;
  operaKey.m_hKey = nullptr;
  if (operaKey.Open(HKEY_LOCAL_MACHINE, kOperaKey, KEY_READ) == ERROR_SUCCESS) {
    for (const wchar_t* value : kOperaInstallationValues) {
      // The assignment is the test: the loop stops at the first installation with a preferences
      // file.
      if ((prefs = PreferencesOf(operaKey, value))) break;
    }
  }
  // No usable installation: Opera is not there to take settings from.
  if (!prefs) return BrowserSetting::Failure(kDetectNoProxy);

  const int useHttp = static_cast<int>(::GetPrivateProfileIntW(kOperaProxySection, kOperaUseHttp, -1, prefs->c_str()));
  LogMessage(log::kOperaUseHttp, useHttp);
  if (useHttp == 1) {
    const std::optional<std::string> server = ReadProxyText(AnsiPath(*prefs), kOperaHttpServer);
    if (!server) return BrowserSetting::Failure(kDetectSettingsUnreadable);
    return BrowserSetting::ManualProxy(SplitHostPort(*server));
  }
  // Only a 0 leads on to the script setting. The default -1 marks a missing entry, which counts as
  // unreadable, as other numbers do.
  if (useHttp != 0) return BrowserSetting::Failure(kDetectSettingsUnreadable);

  // Here a missing entry defaults to 0 and so means off, unlike the manual switch above.
  const int useAuto =
      static_cast<int>(::GetPrivateProfileIntW(kOperaProxySection, kOperaUseAutoConfig, 0, prefs->c_str()));
  LogMessage(log::kOperaUseAuto, useAuto);
  if (useAuto != 1) return BrowserSetting::Failure(kDetectNoProxy);
  const std::optional<std::string> url = ReadProxyText(AnsiPath(*prefs), kOperaAutoConfigUrl);
  if (!url) return BrowserSetting::Failure(kDetectSettingsUnreadable);
  return BrowserSetting::ScriptAt(*url);
} catch (const std::exception&) {
  return BrowserSetting::Failure(kDetectSettingsUnreadable);
}

}  // namespace engb::detect
