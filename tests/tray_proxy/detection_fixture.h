// What the proxy detection tests share: proxy auto-configuration scripts,
// control over which auto-proxy libraries the detector gets, and the
// browser settings of the test's Wine user (Internet Explorer's registry
// values, a Firefox profile, an Opera installation), each set for the life
// of an object and put back afterwards.
#pragma once

#include "tests/support/win_test_support.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engb::test {

// Scripts, each answering FindProxyForURL with a fixed text or by a rule.
namespace pac {
std::string Returning(const std::string& answer);
inline constexpr char kProxyAnswer[] = "PROXY proxy.contoso.test:8080";
inline constexpr char kSocksAnswer[] = "SOCKS socks.contoso.test:1080";
inline constexpr char kDirectAnswer[] = "DIRECT";
inline constexpr char kMultiAnswer[] = "PROXY first.contoso.test:3128; PROXY second.contoso.test:3129; DIRECT";
// "PROXY inside.contoso.test:8081" for hosts that resolve into 127.0.0.0/8,
// else "PROXY outside.contoso.test:8082" (isInNet and dnsResolve).
extern const char kByNetwork[];
// "PROXY <host>:1" with the host the engine was given.
extern const char kEchoHost[];
// Fails when it runs.
extern const char kBroken[];
}  // namespace pac

// Which libraries the detector loads for jsproxy.dll and wininet.dll.
enum class JsProxy {
  System,          // the system's
  Missing,         // none: it cannot be loaded
  WithoutExports,  // a system library without the engine's exports
};
class AutoProxyLibraries {
 public:
  // wininet.dll is always the discovery stand-in (wininet_wpad.dll), which
  // answers discoveredUrl, or fails when it is empty.
  explicit AutoProxyLibraries(JsProxy jsproxy = JsProxy::System, const std::string& discoveredUrl = "");
  ~AutoProxyLibraries();
  AutoProxyLibraries(const AutoProxyLibraries&) = delete;
  AutoProxyLibraries& operator=(const AutoProxyLibraries&) = delete;
};

// "file:///C:/..." for a local path.
std::string FileUrl(const std::wstring& path);

// The folder downloaded scripts go to, ending with a backslash.
std::wstring ScriptFolder();

// Internet Explorer's connection settings of the current user.
class IeSettings {
 public:
  IeSettings();  // starts with all four values removed
  // "SavedLegacySettings" with the flags byte at offset 8 (size bytes long).
  void SetFlags(BYTE flags, std::size_t size = 16);
  void SetManual(DWORD enable, const std::wstring& server);
  void SetScript(const std::wstring& url);

 private:
  ScopedRegistryValue legacy_;
  ScopedRegistryValue enable_;
  ScopedRegistryValue server_;
  ScopedRegistryValue script_;
};

// The user's Firefox profiles folder with one profile of the test's; a
// profiles folder that was there is put aside and comes back afterwards.
class FirefoxProfile {
 public:
  FirefoxProfile();
  ~FirefoxProfile();
  FirefoxProfile(const FirefoxProfile&) = delete;
  FirefoxProfile& operator=(const FirefoxProfile&) = delete;

  // Writes prefs.js (nothing: the profile has no prefs.js).
  void Write(const std::optional<std::string>& prefs);
  const std::wstring& PrefsFile() const { return prefs_; }

 private:
  std::wstring mozilla_;   // <AppData>\mozilla
  std::wstring profiles_;  // <AppData>\mozilla\firefox\profiles
  std::wstring aside_;
  bool createdMozilla_ = false;
  std::wstring prefs_;
};

// An Opera installation recorded under HKLM\Software\Opera Software (in the
// program's own registry view), single-user (preferences in its "profile"
// folder) or multi-user (preferences in <AppData>\opera\<folder name>).
class OperaInstallation {
 public:
  enum class Users { Single, Multi };
  OperaInstallation(Users users, const wchar_t* recordValue = L"Last Directory3");
  ~OperaInstallation();
  OperaInstallation(const OperaInstallation&) = delete;
  OperaInstallation& operator=(const OperaInstallation&) = delete;

  // Writes the preferences file ("opera6.ini").
  void WritePreferences(const std::string& ini);
  void RemoveProgram();  // opera.exe

 private:
  TempDir dir_;
  std::wstring installation_;
  std::wstring prefsFolder_;
  std::wstring userFolder_;  // multi-user: <AppData>\opera\<name>
  bool createdOperaFolder_ = false;
  ScopedRegistryValue release_;
  ScopedRegistryValue beta_;
};

}  // namespace engb::test
