// GetProxyFromBrowserSettings with the settings of the test's Wine user:
// Internet Explorer's registry values, a Firefox profile and an Opera
// installation, with every result code of the readers.
#include "common/proxy_config.h"
#include "tests/support/log_capture.h"
#include "tests/support/policy_database.h"
#include "tests/tray_proxy/detection_fixture.h"
#include "tests/tray_proxy/pac_server.h"
#include "tray/proxy/proxy_detector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace engb;
using namespace engb::test;
using namespace engb::detect;
using testing::ElementsAre;

namespace {

// The scripts served in this fixture return a constant answer, so this URL does not influence
// which proxy they name.
constexpr char kTestUrl[] = "http://update.contoso.test/files/";

struct Outcome {
  PROXY_DETECTOR_ERROR code;
  std::string host;
  int port;
  int type;
  std::string scriptUrl;
  bool autoDetect;
};

class BrowserSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listening());
    ASSERT_TRUE(ProcessProxyConfig().Open());  // no policy: no proxy for the downloads
    // Host and port differ from script to script, so the proxy a test gets back tells which of
    // them was evaluated.
    server_.Serve("/ie.pac", pac::Returning("PROXY from-ie-script.contoso.test:8181"));
    server_.Serve("/firefox.pac", pac::Returning("PROXY from-firefox-script.contoso.test:8282"));
    server_.Serve("/opera.pac", pac::Returning("SOCKS from-opera-script.contoso.test:1083"));
    server_.Serve("/discovered.pac", pac::Returning("PROXY discovered.contoso.test:8383"));
  }
  void TearDown() override { ProcessProxyConfig().Close(); }

  Outcome Detect(int browser) {
    CProxyDetector detector;
    ProxyDetectionResult result;
    Outcome outcome;
    // These start values make writes visible: "unchanged" survives unless the detector assigns a
    // script URL, and a test that expects false for autoDetect proves that the detector cleared
    // it.
    outcome.scriptUrl = "unchanged";
    outcome.autoDetect = true;
    outcome.code = detector.GetProxyFromBrowserSettings(result, outcome.scriptUrl, outcome.autoDetect, browser,
                                                        kTestUrl, 0);
    outcome.host = result.host;
    outcome.port = result.port;
    outcome.type = result.type;
    return outcome;
  }

  // The defaults describe an outcome without a proxy, and the error cases expect the same values:
  // a Firefox profile with a host but no port, for instance, must leave the host empty.
  void Expect(const Outcome& actual, PROXY_DETECTOR_ERROR code, const std::string& host = "", int port = 3128,
              int type = kTypeDirect) {
    EXPECT_EQ(actual.code, code);
    EXPECT_EQ(actual.host, host);
    EXPECT_EQ(actual.port, port);
    EXPECT_EQ(actual.type, type);
  }

  PolicyDatabase db_;
  LogCapture log_;
  // Declared before libraries_, whose initializer asks it for a URL: members are constructed in
  // the order of their declaration and destroyed in reverse.
  PacServer server_;
  // Auto-discovery finds the server's script.
  AutoProxyLibraries libraries_{JsProxy::System, server_.Url("/discovered.pac")};
};

using InternetExplorer = BrowserSettingsTest;

// The rows show how the flags byte works as a set of bits: 0x02 selects the manual proxy, 0x04 the
// script and 0x08 auto-discovery, while 0x01 is set in all of them. 0x07 is 0x01 + 0x02 + 0x04, so
// manual and script are both on and the manual proxy wins.
TEST_F(InternetExplorer, TheConnectionFlagsChooseTheSetting) {
  const std::wstring script = Wide(server_.Url("/ie.pac"));
  const std::wstring manual = L"ftp=ftp.contoso.test:21;http=b:8080;https=secure.contoso.test:443";
  const struct {
    BYTE flags;
    PROXY_DETECTOR_ERROR code;
    const char* host;
    int port;
    int type;
    bool script;
    bool autoDetect;
  } cases[] = {
      {0x01, kDetectNoProxy, "", 3128, kTypeDirect, false, false},  // direct only
      {0x03, kDetectOk, "b", 8080, kTypeHttp, false, false},
      {0x05, kDetectOk, "from-ie-script.contoso.test", 8181, kTypeHttp, true, false},
      {0x07, kDetectOk, "b", 8080, kTypeHttp, false, false},  // manual before the script
      {0x09, kDetectOk, "discovered.contoso.test", 8383, kTypeHttp, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << static_cast<int>(c.flags));
    // All settings are written for all rows, whether the flags select them or not, so a difference
    // between two outcomes can come from the flags alone.
    IeSettings ie;
    ie.SetFlags(c.flags);
    ie.SetManual(1, manual);
    ie.SetScript(script);
    const Outcome outcome = Detect(kBrowserInternetExplorer);
    Expect(outcome, c.code, c.host, c.port, c.type);
    // With flags 0x09 a script is run too, but scriptUrl stays "unchanged": the discovered address
    // is not reported through this argument, and autoDetect being true is what tells the caller.
    EXPECT_EQ(outcome.scriptUrl, c.script ? Utf8(script) : "unchanged");
    EXPECT_EQ(outcome.autoDetect, c.autoDetect);
  }
  // Two of the five rows log this, 0x05 with the URL and 0x09 with 1 and no URL. ElementsAre is
  // exact, so it also proves that 0x07 stops at the manual proxy without turning to the script.
  EXPECT_THAT(log_.Messages("GetIEProxySettings"),
              ElementsAre("GetIEProxySettings(0, " + Utf8(script) + ")", "GetIEProxySettings(1, )"));
  EXPECT_THAT(log_.Messages("SavedLegacySettings len"), testing::Each("SavedLegacySettings len = 16"));
}

// A list with protocols yields its http entry, and a server without a protocol is taken as it
// stands. A missing port becomes 3128: http=web.contoso.test does not borrow the 443 of the https
// entry after it.
TEST_F(InternetExplorer, ProxyServerForms) {
  const struct {
    const wchar_t* server;
    const char* host;
    int port;
  } cases[] = {
      {L"ftp=ftp.contoso.test:21;http=b:8080;https=secure.contoso.test:443", "b", 8080},
      {L"proxy.contoso.test:3129", "proxy.contoso.test", 3129},
      {L"proxy.contoso.test", "proxy.contoso.test", 3128},
      {L"http=web.contoso.test;https=secure.contoso.test:443", "web.contoso.test", 3128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.server));
    IeSettings ie;
    ie.SetFlags(0x03);
    ie.SetManual(1, c.server);
    Expect(Detect(kBrowserInternetExplorer), kDetectOk, c.host, c.port, kTypeHttp);
  }
  EXPECT_THAT(log_.Messages("GetProxyFromIE"), testing::Each("GetProxyFromIE -- Internet Settings"));
}

// Separates settings that name no proxy from settings that cannot be read. The flags are the ninth
// byte of the value, so a value of 8 bytes ends just before them and is unreadable, while a
// missing value means no proxy.
TEST_F(InternetExplorer, MissingAndUnreadableSettings) {
  const struct {
    const char* what;
    // Writes just what the row is about; whatever it leaves out is absent, because the IeSettings
    // constructor removes all four values.
    std::function<void(IeSettings&)> set;
    PROXY_DETECTOR_ERROR code;
  } cases[] = {
      {"no SavedLegacySettings", [](IeSettings&) {}, kDetectNoProxy},
      {"8 bytes only", [](IeSettings& ie) { ie.SetFlags(0x03, 8); }, kDetectIeSettingsUnreadable},
      {"manual, proxy not enabled",
       [](IeSettings& ie) {
         ie.SetFlags(0x03);
         ie.SetManual(0, L"proxy.contoso.test:8080");
       },
       kDetectNoProxy},
      {"manual, no ProxyEnable", [](IeSettings& ie) { ie.SetFlags(0x03); }, kDetectNoProxy},
      {"manual, ProxyServer longer than 1024 characters",
       [](IeSettings& ie) {
         // 1100 characters exceed the limit of 1024. The proxy is selected and enabled, yet an
         // overlong server counts as no proxy and not as an error.
         ie.SetFlags(0x03);
         ie.SetManual(1, std::wstring(1100, L'p'));
       },
       kDetectNoProxy},
      {"script without AutoConfigURL", [](IeSettings& ie) { ie.SetFlags(0x05); }, kDetectIeSettingsUnreadable},
      {"script that cannot be downloaded",
       [this](IeSettings& ie) {
         // SetUp serves nothing under this path, so the flags and the URL are readable and the
         // failure comes from the download.
         ie.SetFlags(0x05);
         ie.SetScript(Wide(server_.Url("/no-such.pac")));
       },
       kDetectDownloadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IeSettings ie;
    c.set(ie);
    EXPECT_EQ(Detect(kBrowserInternetExplorer).code, c.code);
  }
  EXPECT_THAT(log_.Messages("SavedLegacySettings len = 8"), testing::SizeIs(1));
}

using Firefox = BrowserSettingsTest;

// Puts a comment, an empty line and an unrelated preference in front of the entries, which the
// reader has to pass over. Prefs("") is thus a valid file without proxy settings and gives
// kDetectNoProxy, whereas a file of zero bytes gives kDetectSettingsUnreadable.
std::string Prefs(const std::string& entries) {
  return "// Mozilla User Preferences\n\nuser_pref(\"browser.startup.page\", 3);\n" + entries;
}

// Type 1 is the manual proxy, 2 a script and 4 auto-discovery; 5 and a missing type count as no
// setting. A host that is present but empty is accepted and returned with its port 3131, while a
// host that is missing makes the settings unreadable.
TEST_F(Firefox, TheProxyTypeChoosesTheSetting) {
  const std::string script = server_.Url("/firefox.pac");
  const struct {
    const char* what;
    std::string prefs;
    PROXY_DETECTOR_ERROR code;
    const char* host;
    int port;
    int type;
    bool autoDetect;
  } cases[] = {
      {"type 1", Prefs("user_pref(\"network.proxy.http\", \"ff.contoso.test\");\n"
                       "user_pref(\"network.proxy.http_port\", 3130);\nuser_pref(\"network.proxy.type\", 1);\n"),
       kDetectOk, "ff.contoso.test", 3130, kTypeHttp, false},
      {"type 1, quoted empty host", Prefs("user_pref(\"network.proxy.http\", \"\");\n"
                                          "user_pref(\"network.proxy.http_port\", 3131);\n"
                                          "user_pref(\"network.proxy.type\", 1);\n"),
       kDetectOk, "", 3131, kTypeHttp, false},
      {"type 2", Prefs("user_pref(\"network.proxy.autoconfig_url\", \"" + script + "\");\n"
                       "user_pref(\"network.proxy.type\", 2);\n"),
       kDetectOk, "from-firefox-script.contoso.test", 8282, kTypeHttp, false},
      {"type 4", Prefs("user_pref(\"network.proxy.type\", 4);\n"), kDetectOk, "discovered.contoso.test", 8383,
       kTypeHttp, true},
      {"type 5 (system settings)", Prefs("user_pref(\"network.proxy.type\", 5);\n"), kDetectNoProxy, "", 3128,
       kTypeDirect, false},
      {"no type", Prefs(""), kDetectNoProxy, "", 3128, kTypeDirect, false},
      {"type 1 without host", Prefs("user_pref(\"network.proxy.http_port\", 3130);\n"
                                    "user_pref(\"network.proxy.type\", 1);\n"),
       kDetectSettingsUnreadable, "", 3128, kTypeDirect, false},
      {"type 1 without port", Prefs("user_pref(\"network.proxy.http\", \"ff.contoso.test\");\n"
                                    "user_pref(\"network.proxy.type\", 1);\n"),
       kDetectSettingsUnreadable, "", 3128, kTypeDirect, false},
      {"type 2 without script", Prefs("user_pref(\"network.proxy.type\", 2);\n"), kDetectSettingsUnreadable, "",
       3128, kTypeDirect, false},
      {"empty file", "", kDetectSettingsUnreadable, "", 3128, kTypeDirect, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FirefoxProfile profile;
    profile.Write(c.prefs);
    const Outcome outcome = Detect(kBrowserFirefox);
    Expect(outcome, c.code, c.host, c.port, c.type);
    EXPECT_EQ(outcome.autoDetect, c.autoDetect);
  }
  // The third entry comes from the row without a port: the host is read and logged before the
  // missing port ends the attempt. The row without a host logs nothing.
  EXPECT_THAT(log_.Messages("GetProxyFromFirefox proxy.host"),
              ElementsAre("GetProxyFromFirefox proxy.host=ff.contoso.test", "GetProxyFromFirefox proxy.host=",
                          "GetProxyFromFirefox proxy.host=ff.contoso.test"));
  EXPECT_THAT(log_.Messages("GetProxyFromFirefox scriptUrl"), ElementsAre("GetProxyFromFirefox scriptUrl=" + script));
}

TEST_F(Firefox, AMissingOrLockedProfileFileIsNoSetting) {
  const std::string manual = Prefs("user_pref(\"network.proxy.http\", \"ff.contoso.test\");\n"
                                   "user_pref(\"network.proxy.http_port\", 3130);\n"
                                   "user_pref(\"network.proxy.type\", 1);\n");
  {
    // The blocks keep the two profiles apart in time. Both use the same folder, and a second one
    // created while the first lives would move its files aside as if they were the user's.
    FirefoxProfile profile;
    profile.Write(std::nullopt);
    EXPECT_EQ(Detect(kBrowserFirefox).code, kDetectNoProxy);
  }
  {
    FirefoxProfile profile;
    profile.Write(manual);
    // A browser that holds the file without sharing it.
    unique_file lock(::CreateFileW(profile.PrefsFile().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Share mode 0 refuses other opens until the handle is closed; without the lock the next
    // detection would find the complete manual setting.
    ASSERT_TRUE(lock);
    EXPECT_EQ(Detect(kBrowserFirefox).code, kDetectNoProxy);
    lock.reset();
    Expect(Detect(kBrowserFirefox), kDetectOk, "ff.contoso.test", 3130, kTypeHttp);
    EXPECT_THAT(log_.Messages("GetProxyFromFirefox firefoxProfile"),
                testing::Each("GetProxyFromFirefox firefoxProfile=" + Utf8(profile.PrefsFile())));
  }
}

using Opera = BrowserSettingsTest;

// Server names of 2 and of 198 characters are both refused, which shows a lower and an upper limit
// on the length. Use HTTP has to be present even when a server is given; without it the section is
// unreadable.
TEST_F(Opera, TheProxySectionChoosesTheSetting) {
  const std::string script = server_.Url("/opera.pac");
  const struct {
    const char* what;
    std::string ini;
    PROXY_DETECTOR_ERROR code;
    const char* host;
    int port;
    int type;
  } cases[] = {
      {"HTTP server host:3128", "[Proxy]\r\nUse HTTP=1\r\nHTTP server=opera.contoso.test:3128\r\n", kDetectOk,
       "opera.contoso.test", 3128, kTypeHttp},
      {"HTTP server host:8085", "[Proxy]\r\nUse HTTP=1\r\nHTTP server=opera.contoso.test:8085\r\n", kDetectOk,
       "opera.contoso.test", 8085, kTypeHttp},
      {"HTTP server without port", "[Proxy]\r\nUse HTTP=1\r\nHTTP server=opera.contoso.test\r\n", kDetectOk,
       "opera.contoso.test", 3128, kTypeHttp},
      {"two characters", "[Proxy]\r\nUse HTTP=1\r\nHTTP server=op\r\n", kDetectSettingsUnreadable, "", 3128,
       kTypeDirect},
      {"198 characters", "[Proxy]\r\nUse HTTP=1\r\nHTTP server=" + std::string(198, 'o') + "\r\n",
       kDetectSettingsUnreadable, "", 3128, kTypeDirect},
      {"configuration script",
       "[Proxy]\r\nUse HTTP=0\r\nUse Automatic Proxy Configuration=1\r\nAutomatic Proxy Configuration URL=" + script +
           "\r\n",
       kDetectOk, "from-opera-script.contoso.test", 1083, kTypeSocks},
      {"neither", "[Proxy]\r\nUse HTTP=0\r\nUse Automatic Proxy Configuration=0\r\n", kDetectNoProxy, "", 3128,
       kTypeDirect},
      {"script without URL", "[Proxy]\r\nUse HTTP=0\r\nUse Automatic Proxy Configuration=1\r\n",
       kDetectSettingsUnreadable, "", 3128, kTypeDirect},
      {"no Use HTTP", "[Proxy]\r\nHTTP server=opera.contoso.test:3128\r\n", kDetectSettingsUnreadable, "", 3128,
       kTypeDirect},
  };
  // Both kinds of installation must read the same settings alike; what differs is the folder,
  // profile below the installation or a folder of its own in the user's application data.
  for (const OperaInstallation::Users users : {OperaInstallation::Users::Single, OperaInstallation::Users::Multi}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(users == OperaInstallation::Users::Single ? "single-user: " : "multi-user: ") + c.what);
      OperaInstallation opera(users);
      opera.WritePreferences(c.ini);
      Expect(Detect(kBrowserOpera), c.code, c.host, c.port, c.type);
    }
  }
  EXPECT_THAT(log_.Messages("operaMultiUserFlagInt"), testing::Contains("operaMultiUserFlagInt=0"));
  EXPECT_THAT(log_.Messages("operaMultiUserFlagInt"), testing::Contains("operaMultiUserFlagInt=1"));
  // -1 stands for a Use HTTP entry that is absent, as in the last row. Contains is enough here
  // because the other rows log their own values.
  EXPECT_THAT(log_.Messages("GetProxyFromOpera iuseHTTP"), testing::Contains("GetProxyFromOpera iuseHTTP=-1"));
  EXPECT_THAT(log_.Messages("GetProxyFromOpera iuseAuto"), testing::Contains("GetProxyFromOpera iuseAuto=1"));
}

TEST_F(Opera, TheReleaseThenTheBetaAndOnlyACompleteInstallation) {
  const std::string ini = "[Proxy]\r\nUse HTTP=1\r\nHTTP server=opera.contoso.test:3128\r\n";
  {
    OperaInstallation opera(OperaInstallation::Users::Single);
    opera.WritePreferences(ini);
    // The record and the preferences stay, so the missing opera.exe alone turns the result into
    // kDetectNoProxy.
    opera.RemoveProgram();
    EXPECT_EQ(Detect(kBrowserOpera).code, kDetectNoProxy) << "no opera.exe";
  }
  {
    OperaInstallation beta(OperaInstallation::Users::Single, L"Last Beta Directory");
    beta.WritePreferences(ini);
    Expect(Detect(kBrowserOpera), kDetectOk, "opera.contoso.test", 3128, kTypeHttp);

    ScopedRegistryValue release(HKEY_LOCAL_MACHINE, 0, L"Software\\Opera Software", L"Last Directory3");
    // A record that leads nowhere must not end the search: the beta is still found, and the log
    // shows that the release folder was tried.
    release.SetText(L"C:\\no\\such\\Opera\\");
    Expect(Detect(kBrowserOpera), kDetectOk, "opera.contoso.test", 3128, kTypeHttp);
    EXPECT_THAT(log_.Messages("operaInstalationPath=C:\\no\\such\\Opera"), testing::SizeIs(1));
  }
  {
    ScopedRegistryValue release(HKEY_LOCAL_MACHINE, 0, L"Software\\Opera Software", L"Last Directory3");
    ScopedRegistryValue beta(HKEY_LOCAL_MACHINE, 0, L"Software\\Opera Software", L"Last Beta Directory");
    release.Remove();
    beta.Remove();
    EXPECT_EQ(Detect(kBrowserOpera).code, kDetectNoProxy) << "no installation recorded";
  }
  // One for each of the two detections that found the beta. The others end before they reach a
  // preference file.
  EXPECT_THAT(log_.Messages("GetOperaProfile(preferenceA[i].iniPath="), testing::SizeIs(2));
}

// The kinds in use are 0, 1 and 2, so -1 and 3 are the nearest values outside. autoDetect starts
// as true and has to be false afterwards: the refusal clears it as well.
TEST(BrowserKinds, UnknownKindsAreRefused) {
  for (const int browser : {-1, 3, 4}) {
    CProxyDetector detector;
    ProxyDetectionResult result;
    std::string scriptUrl;
    bool autoDetect = true;
    EXPECT_EQ(detector.GetProxyFromBrowserSettings(result, scriptUrl, autoDetect, browser, kTestUrl, 0),
              kDetectUnknownBrowser);
    EXPECT_FALSE(autoDetect);
  }
}

}  // namespace
