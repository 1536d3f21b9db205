/*
 * Sets up, for one scope, the proxy settings that a detection reads and the system libraries it
 * loads. The constructors for the browsers first put existing settings out of the way; setters
 * such as SetFlags and WritePreferences then fill in the test's own before a detection runs.
 * Library substitution works through a plain function, TestLoader, which takes its choice from a
 * process-wide variable, while the discovered URL goes into the environment. Registry values, the
 * Firefox folder and the loader belong to the user or the process, so tests that use them must not
 * run at the same time.
 */
#include "tests/tray_proxy/detection_fixture.h"

#include "tray/proxy/system_library.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <atomic>
#include <cwchar>

namespace engb::test {

namespace pac {

// The answer is inserted without escaping, so it must not contain a quotation mark or a backslash.
std::string Returning(const std::string& answer) {
  return "function FindProxyForURL(url, host) {\r\n  return \"" + answer + "\";\r\n}\r\n";
}

const char kByNetwork[] =
    "function FindProxyForURL(url, host) {\n"
    "  if (isInNet(dnsResolve(host), \"127.0.0.0\", \"255.0.0.0\"))\n"
    "    return \"PROXY inside.contoso.test:8081\";\n"
    "  return \"PROXY outside.contoso.test:8082\";\n"
    "}\n";

const char kEchoHost[] = "function FindProxyForURL(url, host) { return \"PROXY \" + host + \":1\"; }\n";

// Parses without error and fails when it is called, since the function it names is not defined.
const char kBroken[] = "function FindProxyForURL(url, host) { return notDefinedAnywhere(host); }\n";

}  // namespace pac

namespace {

std::atomic<JsProxy> g_jsproxy{JsProxy::System};
constexpr char kDiscoveredUrlVariable[] = "ENGB_TEST_WPAD_URL";

HMODULE TestLoader(const wchar_t* name) {
  if (_wcsicmp(name, L"wininet.dll") == 0) return ::LoadLibraryW((BinDir() + L"wininet_wpad.dll").c_str());
  if (_wcsicmp(name, L"jsproxy.dll") == 0) {
    switch (g_jsproxy.load()) {
      case JsProxy::Missing: ::SetLastError(ERROR_MOD_NOT_FOUND); return nullptr;
      // A system library that loads but lacks the exports of jsproxy.dll, so the load succeeds and
      // the lookup of a function fails.
      case JsProxy::WithoutExports: name = L"version.dll"; break;
      case JsProxy::System: break;
    }
  }
  return ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  ::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr wchar_t kConnections[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kOperaKey[] = L"Software\\Opera Software";

}  // namespace

AutoProxyLibraries::AutoProxyLibraries(JsProxy jsproxy, const std::string& discoveredUrl) {
  g_jsproxy = jsproxy;
  ::SetEnvironmentVariableA(kDiscoveredUrlVariable, discoveredUrl.empty() ? nullptr : discoveredUrl.c_str());
  detect::SetSystemLibraryLoader(&TestLoader);
}

AutoProxyLibraries::~AutoProxyLibraries() {
  // Goes back to no substitute and not to the previous one, so two of these objects must not
  // overlap.
  detect::SetSystemLibraryLoader(nullptr);
  ::SetEnvironmentVariableA(kDiscoveredUrlVariable, nullptr);
  g_jsproxy = JsProxy::System;
}

std::string FileUrl(const std::wstring& path) {
  std::string url = "file:///";
  for (const char c : Utf8(path)) {
    if (c == '\\') {
      url += '/';
    } else if (c == ' ') {
      url += "%20";
    } else {
      url += c;
    }
  }
  return url;
}

std::wstring ScriptFolder() {
  return ShellFolder(CSIDL_LOCAL_APPDATA) + L"\\Quenvar Software\\Halvorn\\Temp\\";
}

IeSettings::IeSettings()
    : legacy_(HKEY_CURRENT_USER, 0, kConnections, L"SavedLegacySettings"),
      enable_(HKEY_CURRENT_USER, 0, kInternetSettings, L"ProxyEnable"),
      server_(HKEY_CURRENT_USER, 0, kInternetSettings, L"ProxyServer"),
      script_(HKEY_CURRENT_USER, 0, kInternetSettings, L"AutoConfigURL") {
  legacy_.Remove();
  enable_.Remove();
  server_.Remove();
  script_.Remove();
}

void IeSettings::SetFlags(BYTE flags, std::size_t size) {
  // Version and change counter, then the flags.
  std::vector<BYTE> value(size, 0);
  const BYTE head[] = {0x46, 0, 0, 0, 0x07, 0, 0, 0, flags};
  // With size 16 the flags land at index 8 and zeros follow; with size 8 the loop ends before
  // them. The second bound keeps the read inside the nine bytes of head.
  for (std::size_t i = 0; i < size && i < sizeof head; ++i) value[i] = head[i];
  legacy_.SetBinary(value);
}

void IeSettings::SetManual(DWORD enable, const std::wstring& server) {
  enable_.SetDword(enable);
  server_.SetText(server);
}

void IeSettings::SetScript(const std::wstring& url) { script_.SetText(url); }

FirefoxProfile::FirefoxProfile() {
  const std::wstring appData = ShellFolder(CSIDL_APPDATA);
  mozilla_ = appData + L"\\mozilla";
  profiles_ = mozilla_ + L"\\firefox\\profiles";
  aside_ = profiles_ + L".engb-test-aside";
  // Must be noted before the folders are created below, or the destructor could not tell whether
  // mozilla_ was there already.
  createdMozilla_ = ::GetFileAttributesW(mozilla_.c_str()) == INVALID_FILE_ATTRIBUTES;
  if (::GetFileAttributesW(profiles_.c_str()) != INVALID_FILE_ATTRIBUTES) {
    EXPECT_TRUE(::MoveFileW(profiles_.c_str(), aside_.c_str())) << "cannot put the user's profiles aside";
  }
  ::SHCreateDirectoryExW(nullptr, (profiles_ + L"\\t3st1ng.default").c_str(), nullptr);
  prefs_ = profiles_ + L"\\t3st1ng.default\\prefs.js";
}

FirefoxProfile::~FirefoxProfile() {
  // The test's folder has to go first, because MoveFileW fails if the target name exists.
  RemoveTree(profiles_);
  if (::GetFileAttributesW(aside_.c_str()) != INVALID_FILE_ATTRIBUTES) ::MoveFileW(aside_.c_str(), profiles_.c_str());
  if (createdMozilla_) RemoveTree(mozilla_);
}

void FirefoxProfile::Write(const std::optional<std::string>& prefs) {
  if (prefs) {
    ASSERT_TRUE(WriteFile(prefs_, *prefs));
  } else {
    ::DeleteFileW(prefs_.c_str());
  }
}

OperaInstallation::OperaInstallation(Users users, const wchar_t* recordValue)
    : release_(HKEY_LOCAL_MACHINE, 0, kOperaKey, L"Last Directory3"),
      beta_(HKEY_LOCAL_MACHINE, 0, kOperaKey, L"Last Beta Directory") {
  release_.Remove();
  beta_.Remove();
  static std::atomic<unsigned> counter{0};
  wchar_t name[64];
  // Process id and counter keep names apart, which matters in the multi-user case, where the
  // folder lies in the user's application data and not under dir_.
  std::swprintf(name, 64, L"Opera Test %lu-%u", ::GetCurrentProcessId(), counter++);
  installation_ = dir_.path() + name;
  ::CreateDirectoryW(installation_.c_str(), nullptr);
  WriteFile(installation_ + L"\\opera.exe", "MZ");
  WriteFile(installation_ + L"\\operadef6.ini",
            users == Users::Single ? "[System]\r\nMulti User=0\r\n" : "[System]\r\nMulti User=1\r\n");
  if (users == Users::Single) {
    prefsFolder_ = installation_ + L"\\profile";
  } else {
    const std::wstring operaFolder = ShellFolder(CSIDL_APPDATA) + L"\\opera";
    createdOperaFolder_ = ::GetFileAttributesW(operaFolder.c_str()) == INVALID_FILE_ATTRIBUTES;
    userFolder_ = operaFolder + L"\\" + name;
    prefsFolder_ = userFolder_;
  }
  ::SHCreateDirectoryExW(nullptr, prefsFolder_.c_str(), nullptr);
  // The record may name the folder with a trailing backslash.
  (std::wcscmp(recordValue, L"Last Directory3") == 0 ? release_ : beta_).SetText(installation_ + L"\\");
}

OperaInstallation::~OperaInstallation() {
  // Empty for a single-user installation, whose preferences lie inside the installation folder.
  if (!userFolder_.empty()) {
    RemoveTree(userFolder_);
    if (createdOperaFolder_) RemoveTree(ShellFolder(CSIDL_APPDATA) + L"\\opera");
  }
}

void OperaInstallation::WritePreferences(const std::string& ini) {
  ASSERT_TRUE(WriteFile(prefsFolder_ + L"\\opera6.ini", ini));
}

// Leaves the registry record and the preferences in place.
void OperaInstallation::RemoveProgram() { ::DeleteFileW((installation_ + L"\\opera.exe").c_str()); }

}  // namespace engb::test
