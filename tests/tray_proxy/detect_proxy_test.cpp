// DetectProxy's search order (auto-discovery, Internet Explorer, Firefox,
// Opera), its log lines, and the detector's operations calling one another
// through their virtual slots.
#include "common/proxy_config.h"
#include "tests/support/log_capture.h"
#include "tests/support/policy_database.h"
#include "tests/tray_proxy/detection_fixture.h"
#include "tests/tray_proxy/pac_server.h"
#include "tray/proxy/auto_proxy_url.h"
#include "tray/proxy/proxy_detector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace engb;
using namespace engb::test;
using namespace engb::detect;
using testing::ElementsAre;

namespace {

constexpr char kTestUrl[] = "http://update.contoso.test/files/";
const std::string kFirefoxManual = "user_pref(\"network.proxy.http\", \"ff.contoso.test\");\n"
                                   "user_pref(\"network.proxy.http_port\", 3130);\n"
                                   "user_pref(\"network.proxy.type\", 1);\n";

// Every browser without settings: no Internet Explorer connection settings,
// a Firefox profile without prefs.js, no Opera installation.
struct NoBrowserSettings {
  IeSettings ie;
  FirefoxProfile firefox;
  ScopedRegistryValue operaRelease{HKEY_LOCAL_MACHINE, 0, L"Software\\Opera Software", L"Last Directory3"};
  ScopedRegistryValue operaBeta{HKEY_LOCAL_MACHINE, 0, L"Software\\Opera Software", L"Last Beta Directory"};
  // Stays null unless a row needs it. As the last member it is destroyed first, so its own changes
  // to the two registry values end before operaRelease and operaBeta do.
  std::unique_ptr<OperaInstallation> opera;
  NoBrowserSettings() {
    operaRelease.Remove();
    operaBeta.Remove();
  }
};

// Records which operations ran, in order, and does what the detector does.
class WatchedDetector : public CProxyDetector {
 public:
  // Entries read "auto-detect", "browser 0" or "script " plus the URL. They are added before the
  // base class runs, so an operation stands ahead of those it calls.
  std::vector<std::string> calls;

  PROXY_DETECTOR_ERROR GetProxyFromScript(const std::string& scriptUrl, Result& result, const std::string& testUrl,
                                          unsigned long timeout) override {
    calls.push_back("script " + scriptUrl);
    // The qualified call goes to the base version directly; a plain one would come back here
    // without end. Calls that the base class makes to the other operations do arrive in these
    // overrides, which is how nested steps get recorded.
    return CProxyDetector::GetProxyFromScript(scriptUrl, result, testUrl, timeout);
  }
  PROXY_DETECTOR_ERROR GetProxyFromAutoDetect(Result& result, const std::string& testUrl,
                                              unsigned long timeout) override {
    calls.push_back("auto-detect");
    return CProxyDetector::GetProxyFromAutoDetect(result, testUrl, timeout);
  }
  PROXY_DETECTOR_ERROR GetProxyFromBrowserSettings(Result& result, std::string& scriptUrl, bool& autoDetect,
                                                   int browser, const std::string& testUrl,
                                                   unsigned long timeout) override {
    calls.push_back("browser " + std::to_string(browser));
    return CProxyDetector::GetProxyFromBrowserSettings(result, scriptUrl, autoDetect, browser, testUrl, timeout);
  }
};

// Holds no AutoProxyLibraries, because the tests differ in whether discovery finds a script and
// install their own.
class DetectProxyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listening());
    ASSERT_TRUE(ProcessProxyConfig().Open());  // no policy: no proxy for the downloads
    server_.Serve("/discovered.pac", pac::Returning("PROXY discovered.contoso.test:8383"));
    server_.Serve("/ie.pac", pac::Returning("PROXY from-ie-script.contoso.test:8181"));
  }
  void TearDown() override { ProcessProxyConfig().Close(); }

  PolicyDatabase db_;
  LogCapture log_;
  PacServer server_;
};

// Each row states the full list of operations, so it also proves that the search stops at the
// first proxy: with Internet Explorer's manual proxy there is no "browser 2", although Firefox is
// configured as well.
TEST_F(DetectProxyTest, TheFirstSourceWithAProxyWins) {
  const struct {
    const char* what;
    bool discovery;
    std::function<void(NoBrowserSettings&)> configure;
    const char* host;
    int port;
    const char* logged;
    std::vector<std::string> calls;
  } cases[] = {
      {"auto-discovery before the browsers", true,
       [](NoBrowserSettings& b) {
         b.ie.SetFlags(0x03);
         b.ie.SetManual(1, L"ie.contoso.test:8080");
       },
       "discovered.contoso.test", 8383, "System autodetected proxy (discovered.contoso.test:8383)",
       {"auto-detect", "script " + server_.Url("/discovered.pac")}},
      {"Internet Explorer before Firefox", false,
       [](NoBrowserSettings& b) {
         b.ie.SetFlags(0x03);
         b.ie.SetManual(1, L"ie.contoso.test:8080");
         b.firefox.Write(kFirefoxManual);
       },
       "ie.contoso.test", 8080, "Detected browser proxy (ie.contoso.test:8080)", {"auto-detect", "browser 0"}},
      {"Internet Explorer direct: Firefox", false,
       [](NoBrowserSettings& b) {
         // 0x01 selects neither manual proxy, script nor discovery, so Internet Explorer is asked,
         // has nothing to give, and the search moves on.
         b.ie.SetFlags(0x01);
         b.firefox.Write(kFirefoxManual);
       },
       "ff.contoso.test", 3130, "Detected browser proxy (ff.contoso.test:3130)",
       {"auto-detect", "browser 0", "browser 2"}},
      {"Internet Explorer's script", false,
       [this](NoBrowserSettings& b) {
         // A browser's script is run by GetProxyFromScript through its virtual slot, so a script
         // call follows "browser 0".
         b.ie.SetFlags(0x05);
         b.ie.SetScript(Wide(server_.Url("/ie.pac")));
       },
       "from-ie-script.contoso.test", 8181, "Detected browser proxy (from-ie-script.contoso.test:8181)",
       {"auto-detect", "browser 0", "script " + server_.Url("/ie.pac")}},
      {"Opera last", false,
       [](NoBrowserSettings& b) {
         b.firefox.Write("user_pref(\"network.proxy.type\", 5);\n");
         // Opera is kind 1 and Firefox kind 2, so the order of the search, 0, 2, 1, is not that of
         // the numbers.
         b.opera = std::make_unique<OperaInstallation>(OperaInstallation::Users::Single);
         b.opera->WritePreferences("[Proxy]\r\nUse HTTP=1\r\nHTTP server=opera.contoso.test:3128\r\n");
       },
       "opera.contoso.test", 3128, "Detected browser proxy (opera.contoso.test:3128)",
       {"auto-detect", "browser 0", "browser 2", "browser 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty URL means that discovery finds nothing. The object lives for one row, and its
    // destructor resets the loader before the next row installs its own.
    AutoProxyLibraries libraries(JsProxy::System, c.discovery ? server_.Url("/discovered.pac") : "");
    NoBrowserSettings browsers;
    c.configure(browsers);
    // A capture for this row alone; log_ would still hold the lines of earlier rows, and
    // ElementsAre expects exactly one.
    LogCapture log;
    WatchedDetector detector;
    ProxyDetectionResult result;
    // A host from an earlier use must not survive into the new result.
    result.host = "left over";
    EXPECT_EQ(detector.DetectProxy(result, kTestUrl, 0), kDetectOk);
    EXPECT_EQ(result.host, c.host);
    EXPECT_EQ(result.port, c.port);
    EXPECT_EQ(result.type, kTypeHttp);
    EXPECT_EQ(detector.calls, c.calls);
    EXPECT_THAT(log.Messages("proxy ("), ElementsAre(c.logged));
  }
}

// Discovery fails, then all three browsers are asked in turn, none of them running a script. The
// error of the failed discovery is logged but does not become the result, which is kDetectNoProxy.
TEST_F(DetectProxyTest, NothingConfiguredIsLoggedAndGives7) {
  AutoProxyLibraries libraries(JsProxy::System, "");
  NoBrowserSettings browsers;
  WatchedDetector detector;
  ProxyDetectionResult result;
  EXPECT_EQ(detector.DetectProxy(result, kTestUrl, 0), kDetectNoProxy);
  EXPECT_EQ(detector.calls, (std::vector<std::string>{"auto-detect", "browser 0", "browser 2", "browser 1"}));
  EXPECT_THAT(log_.Messages("DetectAutoProxyUrl"),
              ElementsAre("CProxyDetectorWindows::DetectAutoProxyUrl(dwResult = 12180)"));
  EXPECT_THAT(log_.Messages("No proxy detected"), ElementsAre(std::string("No proxy detected (uri=") + kTestUrl + ")"));
}

// On success the same log line carries the script's URL in place of the error code.
TEST_F(DetectProxyTest, DiscoveryLogsTheScriptItFound) {
  AutoProxyLibraries libraries(JsProxy::System, server_.Url("/discovered.pac"));
  CProxyDetector detector;
  ProxyDetectionResult result;
  EXPECT_EQ(detector.GetProxyFromAutoDetect(result, kTestUrl, 0), kDetectOk);
  EXPECT_EQ(result.host, "discovered.contoso.test");
  EXPECT_THAT(log_.Messages("DetectAutoProxyUrl"),
              ElementsAre("CProxyDetectorWindows::DetectAutoProxyUrl(scriptUrl = " + server_.Url("/discovered.pac") +
                          ")"));
}

TEST(AutoProxyUrl, TheSystemLibraryIsAskedForDiscovery) {
  // Whatever the network holds, wininet.dll loads from the system folder and
  // has the export: the answer is a URL or the discovery's own error.
  std::string url;
  // No substitute loader is installed in this test, so the answer depends on the network. Zero
  // means that url was filled; other values are error codes, of which just two are ruled out, 1
  // for a missing export and ERROR_MOD_NOT_FOUND for a library that did not load.
  const DWORD result = DetectAutoProxyUrl(url);
  EXPECT_NE(result, 1u) << "DetectAutoProxyUrl is missing";
  EXPECT_NE(result, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  if (result == 0) {
    EXPECT_FALSE(url.empty());
  }
}

}  // namespace
