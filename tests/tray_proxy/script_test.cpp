// GetProxyFromScript end to end: scripts served over HTTP and from files,
// run by the Windows auto-proxy engine (jsproxy) and, with jsproxy taken
// away, by WinHTTP's auto-proxy, and the answers read out of them.
#include "tests/http/stub_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/policy_database.h"
#include "tests/tray_proxy/detection_fixture.h"
#include "tests/tray_proxy/pac_server.h"
#include "common/proxy_config.h"
#include "tray/proxy/proxy_detector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engb;
using namespace engb::test;
using namespace engb::detect;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// True for a folder as well as a file, since it only asks whether the path has attributes.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// One script together with the answer expected for one test address. The name serves three times
// in RunCases: as the path on the server, as the file in the temporary folder and as the file
// looked for in ScriptFolder().
struct ScriptCase {
  const char* name;       // file name of the script
  std::string script;
  const char* testUrl;
  PROXY_DETECTOR_ERROR code;
  const char* host;
  int port;
  int type;
};

const ScriptCase kScripts[] = {
    {"proxy.pac", pac::Returning(pac::kProxyAnswer), "http://update.contoso.test/", kDetectOk, "proxy.contoso.test",
     8080, kTypeHttp},
    {"socks.pac", pac::Returning(pac::kSocksAnswer), "http://update.contoso.test/", kDetectOk, "socks.contoso.test",
     1080, kTypeSocks},
    {"direct.pac", pac::Returning(pac::kDirectAnswer), "http://update.contoso.test/", kDetectOk, "", 3128,
     kTypeDirect},
    {"multi.pac", pac::Returning(pac::kMultiAnswer), "http://update.contoso.test/", kDetectOk, "first.contoso.test",
     3128, kTypeHttp},
    {"network-inside.pac", pac::kByNetwork, "http://localhost/files/", kDetectOk, "inside.contoso.test", 8081,
     kTypeHttp},
    {"network-outside.pac", pac::kByNetwork, "http://10.20.30.40:8080/files/", kDetectOk, "outside.contoso.test", 8082,
     kTypeHttp},
    {"echo-host.pac", pac::kEchoHost, "http://update.contoso.test:8080/files/", kDetectOk, "update.contoso.test", 1,
     kTypeHttp},
};

// Members are built in the order of declaration, so the policy database exists before SetUp opens
// the process-wide proxy configuration, and TearDown closes that configuration before the database
// is destroyed. Keep db_ a member for this reason.
class ScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here skips the test body, but googletest still calls TearDown, so Close can
    // also follow an Open that did not succeed.
    ASSERT_TRUE(server_.listening());
    ASSERT_TRUE(ProcessProxyConfig().Open());  // no policy: no proxy for the downloads
  }
  void TearDown() override { ProcessProxyConfig().Close(); }

  // Runs the cases from the HTTP server and, when asked, from file URLs.
  void RunCases(const char* engine, bool fromFiles, bool withSocks = true) {
    // SOCKS rows are left out on request, because one of the engines is tested for them
    // separately.
    for (const ScriptCase& c : kScripts) {
      if (!withSocks && c.type == kTypeSocks) continue;
      server_.Serve(std::string("/") + c.name, c.script);
      const std::wstring source = dir_.File(Wide(c.name));
      // A failed ASSERT in this helper returns from RunCases only; the calling test goes on with
      // its next statement.
      ASSERT_TRUE(WriteFile(source, c.script));
      std::vector<std::string> urls = {server_.Url(std::string("/") + c.name)};
      if (fromFiles) urls.push_back(FileUrl(source));
      for (const std::string& url : urls) {
        SCOPED_TRACE(std::string(engine) + ": " + url);
        // A new detector and result for each URL, so that a host or port left by the previous run
        // cannot pass for an answer of this one.
        CProxyDetector detector;
        ProxyDetectionResult result;
        EXPECT_EQ(detector.GetProxyFromScript(url, result, c.testUrl, 0), c.code);
        EXPECT_EQ(result.host, c.host);
        EXPECT_EQ(result.port, c.port);
        EXPECT_EQ(result.type, c.type);
        // The script must still lie in ScriptFolder() under its own name, byte for byte, once the
        // answer has been given.
        EXPECT_EQ(ReadFile(ScriptFolder() + Wide(c.name)), c.script) << "the script stays for the engine";
      }
    }
  }

  PolicyDatabase db_;
  LogCapture log_;
  TempDir dir_;
  PacServer server_;
};

TEST_F(ScriptTest, TheSystemEngineRunsScriptsFromServersAndFiles) {
  AutoProxyLibraries libraries(JsProxy::System);
  RunCases("jsproxy", true);
  // An empty list shows that the answers came from jsproxy and not from the WinHTTP path, which
  // logs this text.
  EXPECT_THAT(log_.Messages("jsproxy unavailable"), IsEmpty());
}

TEST_F(ScriptTest, WithoutJsProxyWinHttpGivesTheSameAnswers) {
  // Two ways to lose jsproxy: the library is not there, or it is there without its functions. The
  // libraries object belongs to one pass of the loop, so the first arrangement ends before the
  // second begins.
  for (const JsProxy missing : {JsProxy::Missing, JsProxy::WithoutExports}) {
    AutoProxyLibraries libraries(missing);
    RunCases(missing == JsProxy::Missing ? "no jsproxy" : "jsproxy without exports", false, false);

    // WinHTTP fetches scripts itself, over http and https only.
    const std::wstring source = dir_.File(L"file-only.pac");
    ASSERT_TRUE(WriteFile(source, pac::Returning(pac::kProxyAnswer)));
    CProxyDetector detector;
    ProxyDetectionResult result;
    // The code is that of a failed evaluation, not of a failed download, although the file itself
    // exists and holds a good script.
    EXPECT_EQ(detector.GetProxyFromScript(FileUrl(source), result, "http://update.contoso.test/", 0),
              kDetectEvaluationFailed);
  }
  // 126 is the Windows error ERROR_MOD_NOT_FOUND, logged for the missing library. Several scripts
  // run in each pass, so the check asks for at least one message and not for a count.
  EXPECT_THAT(log_.Messages("CProxyDetectorWindows::DetectProxyWin(jsproxy unavailable = 126), using WinHTTP"),
              testing::Not(IsEmpty()));
  // Error 1 belongs to the pass in which the library has no exports.
  EXPECT_THAT(log_.Messages("CProxyDetectorWindows::DetectProxyWin(jsproxy unavailable = 1), using WinHTTP"),
              testing::Not(IsEmpty()));
}

TEST_F(ScriptTest, WithoutJsProxyWinHttpGivesTheSocksAnswer) {
  AutoProxyLibraries libraries(JsProxy::Missing);
  server_.Serve("/socks.pac", pac::Returning(pac::kSocksAnswer));
  CProxyDetector detector;
  ProxyDetectionResult result;
  ASSERT_EQ(detector.GetProxyFromScript(server_.Url("/socks.pac"), result, "http://update.contoso.test/", 0),
            kDetectOk);
  // Skips only when both conditions hold. A direct answer on Windows goes on to fail the type
  // check below, and a SOCKS answer under Wine is checked in full.
  if (RunningUnderWine() && result.type == kTypeDirect) {
    GTEST_SKIP() << "Wine's WinHTTP auto-proxy keeps only PROXY answers and reports SOCKS ones as direct";
  }
  EXPECT_EQ(result.type, kTypeSocks);
  EXPECT_EQ(result.host, "socks.contoso.test");
  EXPECT_EQ(result.port, 1080);
}

TEST_F(ScriptTest, TheLogShowsTheRequestAndTheAnswer) {
  AutoProxyLibraries libraries(JsProxy::System);
  server_.Serve("/logged.pac", pac::Returning(pac::kMultiAnswer));
  CProxyDetector detector;
  ProxyDetectionResult result;
  ASSERT_EQ(detector.GetProxyFromScript(server_.Url("/logged.pac"), result, "http://update.contoso.test/", 0),
            kDetectOk);
  const std::string file = Utf8(ScriptFolder() + L"logged.pac");
  // ElementsAre with one element also demands that the request is logged exactly once.
  EXPECT_THAT(log_.Messages("ProcessProxyScriptRequest"),
              ElementsAre("ProcessProxyScriptRequest(" + server_.Url("/logged.pac") + ", " + file));
  EXPECT_THAT(log_.Messages("proxyText"),
              ElementsAre(std::string("CProxyDetectorWindows::DetectProxyWin(proxyText = ") + pac::kMultiAnswer + ")"));
  // The logged text is the whole answer with its later entries, although the result takes its
  // proxy from the first entry.
  EXPECT_THAT(log_.Messages("proxyStr"), ElementsAre(std::string("proxyStr = ") + pac::kMultiAnswer));
}

TEST_F(ScriptTest, FailuresAndTheirCodes) {
  AutoProxyLibraries libraries(JsProxy::System);
  server_.Serve("/https-answer.pac", pac::Returning("HTTPS secure.contoso.test:443"));
  server_.Serve("/no-port.pac", pac::Returning("PROXY noport.contoso.test"));
  server_.Serve("/broken.pac", pac::kBroken);
  server_.Serve("/missing.pac", "not found", 404);
  const struct {
    const char* what;
    std::string url;
    PROXY_DETECTOR_ERROR code;
    const wchar_t* leftFile;  // the script file afterwards: kept, or gone (null)
  } cases[] = {
      {"an answer of another kind", server_.Url("/https-answer.pac"), kDetectUnexpectedAnswer, L"https-answer.pac"},
      {"a proxy without a port", server_.Url("/no-port.pac"), kDetectUnexpectedAnswer, L"no-port.pac"},
      {"a script that fails", server_.Url("/broken.pac"), kDetectEvaluationFailed, L"broken.pac"},
      {"404", server_.Url("/missing.pac"), kDetectDownloadFailed, nullptr},
      {"a URL ending in /", server_.Url("/"), kDetectDownloadFailed, nullptr},
      {"no / or \\ at all", "proxy.pac", kDetectNoScriptFileName, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CProxyDetector detector;
    ProxyDetectionResult result;
    // Set beforehand so that the check after the call can tell an untouched result from one that
    // was cleared or overwritten.
    result.host = "kept.test";
    EXPECT_EQ(detector.GetProxyFromScript(c.url, result, "http://update.contoso.test/", 0), c.code);
    EXPECT_EQ(result.host, "kept.test");
    if (c.leftFile != nullptr) {
      EXPECT_TRUE(Exists(ScriptFolder() + c.leftFile));
    }
  }
  // Of the rows without a left file, this is the only one whose URL ends in a file name, so it is
  // checked by name here.
  EXPECT_FALSE(Exists(ScriptFolder() + L"missing.pac"));
  // One of the six rows expects kDetectEvaluationFailed, and one such message is expected for the
  // whole loop.
  EXPECT_THAT(log_.Messages("DetectProxyWin(dwResult"), testing::SizeIs(1));
}

TEST_F(ScriptTest, AnOldScriptOfTheSameNameIsNotUsedWhenTheDownloadFails) {
  AutoProxyLibraries libraries(JsProxy::System);
  server_.Serve("/same.pac", pac::Returning(pac::kProxyAnswer));
  CProxyDetector detector;
  ProxyDetectionResult result;
  ASSERT_EQ(detector.GetProxyFromScript(server_.Url("/same.pac"), result, "http://a.test/", 0), kDetectOk);
  // Without this check the last one could pass merely because the first download had never left a
  // file.
  ASSERT_TRUE(Exists(ScriptFolder() + L"same.pac"));

  // The same path now answers 404. The second call must fail and also remove the earlier copy, or
  // the old script could go on giving answers.
  server_.Serve("/same.pac", "gone", 404);
  EXPECT_EQ(detector.GetProxyFromScript(server_.Url("/same.pac"), result, "http://a.test/", 0), kDetectDownloadFailed);
  EXPECT_FALSE(Exists(ScriptFolder() + L"same.pac"));
}

}  // namespace
