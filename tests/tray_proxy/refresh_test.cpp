// The tray's Refresh: the record it writes for every proxy source of the
// policy, as a second process of the product reads it back.
#include "common/install_locations.h"
#include "common/proxy_config.h"
#include "common/proxy_registry.h"
#include "tests/support/log_capture.h"
#include "tests/support/policy_database.h"
#include "tests/tray_proxy/detection_fixture.h"
#include "tests/tray_proxy/pac_server.h"
#include "tray/proxy/core/url_text.h"
#include "tray/proxy/proxy_refresh.h"
#include "tray/proxy/proxy_test_url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace engb;
using namespace engb::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The shared record as proxy_child.exe, another process, sees it.
std::string RecordSeenByAnotherProcess() {
  // Reading the record in a separate process shows that it was really shared and not just kept in
  // this process's ProxyConfig.
  const ChildResult child = RunChild(L"proxy_child.exe", L"open");
  EXPECT_EQ(child.exitCode, 0u) << child.output;
  const std::vector<std::string> lines = Lines(child.output);
  // The record is on the second line. With fewer lines the whole output is returned, so the failed
  // comparison shows what the child said.
  return lines.size() >= 2 ? lines[1] : child.output;
}

// Wraps the given JSON object as the "proxy" member of a single policy that is in force.
std::string Policy(const std::string& proxy) {
  return R"({"policies": [{"id": 1, "name": "Test", "in_force": true, "proxy": )" + proxy + "}]}";
}

class RefreshTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listening());
    // Removes what an earlier run or another test left under the key, so that each test starts
    // without a stored record.
    ASSERT_TRUE(DeleteHklmKey32(ProxyRegistryKey()));
    server_.Serve("/socks.pac", pac::Returning("SOCKS socks.contoso.test:1080"));
    server_.Serve("/discovered.pac", pac::Returning("PROXY discovered.contoso.test:3129"));
    server_.Serve("/echo-host.pac", pac::kEchoHost);
  }
  void TearDown() override {
    ProcessProxyConfig().Close();
    DeleteHklmKey32(ProxyRegistryKey());
  }

  // Script downloads go through the proxy that the record names: each case
  // starts from a record without one.
  static void PublishNoProxy() {
    // A failed assertion leaves only this function, not the test that called it.
    ASSERT_TRUE(ProcessProxyConfig().Open());
    ProcessProxyConfig().Write(proxy::ProxyRecord{});
  }

  PolicyDatabase db_;
  LogCapture log_;
  PacServer server_;
  IeSettings ie_;
  FirefoxProfile firefox_;
  // These hold the two values under which an Opera installation is recorded. Tests that search the
  // browsers remove them first, so that an Opera on the machine cannot supply a proxy.
  ScopedRegistryValue operaRelease_{HKEY_LOCAL_MACHINE, 0, L"Software\\Opera Software", L"Last Directory3"};
  ScopedRegistryValue operaBeta_{HKEY_LOCAL_MACHINE, 0, L"Software\\Opera Software", L"Last Beta Directory"};
};

// The cases run in order in one fixture, and browser settings made by one are still there for the
// next. Each round loads the policy, sets the browsers, chooses what discovery finds, clears the
// record and only then refreshes.
TEST_F(RefreshTest, EverySourceWritesTheRecordThatOtherProcessesRead) {
  operaRelease_.Remove();
  operaBeta_.Remove();
  const struct {
    const char* what;
    std::string proxy;  // the policy's "proxy" member
    std::function<void()> configure;
    // Empty makes discovery fail, which in source 4 leads on to the browsers.
    std::string discovered;  // what auto-discovery finds
    const char* record;
  } cases[] = {
      {"1: the policy's address",
       R"({"mode": 2, "source": 1, "server": "proxy.contoso.test", "port": 8080, "auth_type": 2,
           "auth_required": true, "username": "u", "password": "p"})",
       [] {}, "", "mode=2 source=1 host=proxy.contoso.test port=8080 type=0 auth=2"},
      {"2: Internet Explorer", R"({"mode": 2, "source": 2, "browser": 1})",
       [this] {
         ie_.SetFlags(0x03);
         // Of a list by protocol, the http entry is the one expected in the record; it stands
         // between two others so that neither the first nor the last is taken by mistake.
         ie_.SetManual(1, L"ftp=ftp.contoso.test:21;http=b.contoso.test:8080;https=s.contoso.test:443");
       },
       "", "mode=2 source=2 host=b.contoso.test port=8080 type=0 auth=0"},
      {"2: Firefox (choice 3)", R"({"mode": 3, "source": 2, "browser": 3})",
       [this] {
         firefox_.Write("user_pref(\"network.proxy.http\", \"ff.contoso.test\");\n"
                        "user_pref(\"network.proxy.http_port\", 3130);\nuser_pref(\"network.proxy.type\", 1);\n");
       },
       "", "mode=3 source=2 host=ff.contoso.test port=3130 type=0 auth=0"},
      {"3: the policy's script", R"({"mode": 2, "source": 3, "script": ")" + server_.Url("/socks.pac") + R"("})",
       [] {}, "", "mode=2 source=3 host=socks.contoso.test port=1080 type=4 auth=0"},
      {"4: auto-discovery", R"({"mode": 2, "source": 4})", [] {}, server_.Url("/discovered.pac"),
       "mode=2 source=4 host=discovered.contoso.test port=3129 type=0 auth=0"},
      {"4: the browsers when discovery finds nothing", R"({"mode": 2, "source": 4})",
       [this] {
         // The manual server of the second case is still set and enabled; only the flags, now 0x01
         // instead of 0x03, keep it from being used. The expected host is therefore the one from
         // Firefox.
         ie_.SetFlags(0x01);
         firefox_.Write("user_pref(\"network.proxy.http\", \"ff4.contoso.test\");\n"
                        "user_pref(\"network.proxy.http_port\", 3131);\nuser_pref(\"network.proxy.type\", 1);\n");
       },
       "", "mode=2 source=4 host=ff4.contoso.test port=3131 type=0 auth=0"},
      {"mode 1: no proxy, nothing detected", R"({"mode": 1, "source": 3, "script": "http://unused.test/x.pac"})",
       [] {}, "", "mode=0 source=0 host= port=0 type=0 auth=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db_.Load(Policy(c.proxy)));
    c.configure();
    // Made anew in each round because the discovered address is fixed when the object is built; it
    // has to live until Refresh is done.
    AutoProxyLibraries libraries(JsProxy::System, c.discovered);
    // Without this the script downloads would go to the proxy that the round before wrote, such as
    // proxy.contoso.test.
    PublishNoProxy();
    engb::tray::Refresh(ProcessProxyConfig());
    EXPECT_EQ(RecordSeenByAnotherProcess(), c.record);
  }
  // Covers all the rounds together, including the one in which discovery finds nothing: falling
  // back to a browser that has a proxy is not logged as a failure.
  EXPECT_THAT(log_.Messages("failed with"), IsEmpty());
  // With mode 1 the script in the policy is not even requested.
  EXPECT_THAT(log_.Messages("ProcessProxyScriptRequest(http://unused.test"), IsEmpty());
}

// When no proxy is found, the record still carries the policy's mode and source, with host and
// port empty. The first case gives a port of 8080 in the policy, yet port=0 is what other
// processes read.
TEST_F(RefreshTest, AFailedDetectionKeepsWhatThePolicyGave) {
  server_.Serve("/missing.pac", "not found", 404);
  // With Opera out of the way, Internet Explorer's values removed and a Firefox profile without
  // prefs.js, no browser has a proxy to offer.
  operaRelease_.Remove();
  operaBeta_.Remove();
  const struct {
    std::string proxy;
    const char* record;
    const char* logged;
  } cases[] = {
      {R"({"mode": 2, "source": 3, "script": ")" + server_.Url("/missing.pac") + R"(", "port": 8080})",
       "mode=2 source=3 host= port=0 type=0 auth=0", "GetProxyFromScript failed with 3"},
      {R"({"mode": 2, "source": 2, "browser": 1})", "mode=2 source=2 host= port=0 type=0 auth=0",
       "GetProxyFromBrowserSettings failed with 7"},
      {R"({"mode": 2, "source": 4})", "mode=2 source=4 host= port=0 type=0 auth=0",
       "GetProxyFromScript failed with 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    ASSERT_TRUE(db_.Load(Policy(c.proxy)));
    AutoProxyLibraries libraries(JsProxy::System, "");
    PublishNoProxy();
    // A capture for this round alone, so that exactly one failure can be expected without counting
    // those of earlier rounds.
    LogCapture log;
    engb::tray::Refresh(ProcessProxyConfig());
    EXPECT_EQ(RecordSeenByAnotherProcess(), c.record);
    EXPECT_THAT(log.Messages("failed with"), ElementsAre(c.logged));
    EXPECT_THAT(log.Messages("PROXY COPIED"), ElementsAre("PROXY COPIED (host=, port=0, use=1)"));
  }
}

TEST_F(RefreshTest, WithoutAReadablePolicyTheRecordIsEmpty) {
  // Puts a complete record in place first, so that the empty one at the end must be the work of
  // the second refresh and not a leftover from the start.
  ASSERT_TRUE(db_.Load(Policy(R"({"mode": 2, "source": 1, "server": "proxy.contoso.test", "port": 8080})")));
  engb::tray::Refresh(ProcessProxyConfig());
  ASSERT_EQ(RecordSeenByAnotherProcess(), "mode=2 source=1 host=proxy.contoso.test port=8080 type=0 auth=0");

  PolicyDatabase none;  // points the library at an empty folder
  engb::tray::Refresh(ProcessProxyConfig());
  EXPECT_EQ(RecordSeenByAnotherProcess(), "mode=0 source=0 host= port=0 type=0 auth=0");
}

TEST_F(RefreshTest, TheTestAddressIsASetting) {
  ASSERT_TRUE(db_.Load(Policy(R"({"mode": 2, "source": 3, "script": ")" + server_.Url("/echo-host.pac") + R"("})")));
  {
    // Lives only in this block, so the setting does not reach the second half of the test.
    ScopedHklmValue setting(GetProductRegistryKey(), detect::kProxyTestUrlSetting,
                            L"http://updates.contoso.test:8080/halvorn/");
    PublishNoProxy();
    engb::tray::Refresh(ProcessProxyConfig());
    EXPECT_EQ(RecordSeenByAnotherProcess(), "mode=2 source=3 host=updates.contoso.test port=1 type=0 auth=0");
  }
  ScopedRegistryValue none(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, GetProductRegistryKey(),
                           detect::kProxyTestUrlSetting);
  // Without the value the built-in address applies. The expected host is worked out from that
  // constant, so changing the default needs no change here.
  none.Remove();
  PublishNoProxy();
  engb::tray::Refresh(ProcessProxyConfig());
  EXPECT_EQ(RecordSeenByAnotherProcess(),
            "mode=2 source=3 host=" + detect::HostOfUrl(detect::kDefaultProxyTestUrl) + " port=1 type=0 auth=0");
}

}  // namespace
