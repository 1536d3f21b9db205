// CDownload against local servers: what reaches the file, the status codes,
// the second attempt, the size cap, the protocols, the time-out, the busy
// flag, and which downloads go through the shared proxy.
#include "common/proxy_config.h"
#include "tests/support/policy_database.h"
#include "tests/support/silent_listener.h"
#include "tests/support/win_test_support.h"
#include "tests/http/stub_server.h"
#include "tests/tray_proxy/detection_fixture.h"
#include "tests/tray_proxy/pac_server.h"
#include "tray/proxy/core/download_rules.h"
#include "tray/proxy/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>

using namespace engb;
using namespace engb::test;
using namespace engb::detect;
using testing::ElementsAre;

namespace {

constexpr unsigned long kTimeoutMs = 30000;

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Builds a script of exactly size bytes out of comment lines: whole lines are added until the text
// is long enough, then the surplus is cut off. For size 100 the text grows from 11 to 77 to 143
// bytes and is cut to 100, in the middle of a line.
std::string Script(std::size_t size) {
  std::string text = "// padding\n";
  while (text.size() < size) text += "// 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcd\n";
  text.resize(size);
  return text;
}

class DownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listening());
    // No policy: the shared record says "no proxy".
    ProxyConfig& config = ProcessProxyConfig();
    // The record must be open before it can be written here, and the check that it is not in use
    // matters to each test: with a proxy in it, downloads would leave for that proxy and the
    // servers' request lists would not match.
    ASSERT_TRUE(config.Open());
    config.Write(proxy::ProxyRecord{});
    ASSERT_FALSE(config.IsInUse());
  }
  void TearDown() override { ProcessProxyConfig().Close(); }

  PolicyDatabase db_;  // empty: the shared record starts without a proxy
  TempDir dir_;
  // Built from dir_, so it must stay declared after it.
  std::wstring target_ = dir_.File(L"script.pac");
  PacServer server_;
};

TEST_F(DownloadTest, AScriptReachesTheFileAndReplacesAnOldOne) {
  const std::string body = "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n";
  server_.Serve("/proxy.pac", body);
  ASSERT_TRUE(WriteFile(target_, "an older, longer script that must not survive in any part"));

  CDownload download(kTimeoutMs);
  EXPECT_EQ(download.Download(target_.c_str(), server_.Url("/proxy.pac").c_str()), kDownloadOk);
  EXPECT_EQ(ReadFile(target_), body);
  // A single entry also shows that a download that succeeds is not repeated.
  EXPECT_THAT(server_.Targets(), ElementsAre("/proxy.pac"));
}

// Each failing case starts with an old file at the target, and afterwards neither that file nor a
// partial or error body may be there. The table pins the exact status too, because callers can
// tell the kinds of failure apart by it.
TEST_F(DownloadTest, FailuresLeaveNoFileBehind) {
  server_.Serve("/missing.pac", "<html>not found</html>", 404);
  server_.Serve("/error.pac", "<html>oops</html>", 500);
  // The cap is inclusive: a script of kMaxScriptBytes is accepted, one byte more is not.
  server_.Serve("/at-the-cap.pac", Script(kMaxScriptBytes));
  server_.Serve("/over-the-cap.pac", Script(kMaxScriptBytes + 1));
  // Without an announced length the excess shows only once the bytes arrive. That is why the same
  // body gives CURLE_WRITE_ERROR here, and CURLE_FILESIZE_EXCEEDED when its length is known
  // beforehand.
  server_.ServeChunked("/over-the-cap-chunked.pac", Script(kMaxScriptBytes + 1));
  const struct {
    const char* what;
    std::string url;
    // Holds either a libcurl code or one of the download's own kDownload values; both come back
    // through the same return value.
    std::uint16_t status;
  } cases[] = {
      {"404", server_.Url("/missing.pac"), kDownloadHttpStatus},
      {"500", server_.Url("/error.pac"), kDownloadHttpStatus},
      {"longer than 1 MiB, announced", server_.Url("/over-the-cap.pac"), CURLE_FILESIZE_EXCEEDED},
      {"longer than 1 MiB, chunked", server_.Url("/over-the-cap-chunked.pac"), CURLE_WRITE_ERROR},
      {"nothing listening", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x.pac", CURLE_COULDNT_CONNECT},
      {"ftp", "ftp://127.0.0.1/x.pac", CURLE_UNSUPPORTED_PROTOCOL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, since the case before has removed it; without it the check for a
    // missing file would pass even if nothing were deleted.
    ASSERT_TRUE(WriteFile(target_, "old"));
    CDownload download(kTimeoutMs);
    EXPECT_EQ(download.Download(target_.c_str(), c.url.c_str()), c.status);
    EXPECT_FALSE(Exists(target_));
  }
  CDownload download(kTimeoutMs);
  EXPECT_EQ(download.Download(target_.c_str(), server_.Url("/at-the-cap.pac").c_str()), kDownloadOk);
  EXPECT_EQ(FileSize(target_), kMaxScriptBytes);
}

TEST_F(DownloadTest, AFailedTransferIsTriedOnceMore) {
  server_.Serve("/missing.pac", "not found", 404);
  CDownload download(kTimeoutMs);
  EXPECT_EQ(download.Download(target_.c_str(), server_.Url("/missing.pac").c_str()), kDownloadHttpStatus);
  // The first attempt and one repeat, no more. A 404 counts as a failed transfer here although the
  // server did answer.
  EXPECT_THAT(server_.Targets(), ElementsAre("/missing.pac", "/missing.pac"));
}

TEST_F(DownloadTest, FileUrlsAreCopiedWithoutAnHttpStatus) {
  // The space in the name makes the test cover a path that is not plain URL text.
  const std::wstring source = dir_.File(L"local source.pac");
  ASSERT_TRUE(WriteFile(source, "function FindProxyForURL(u, h) { return \"DIRECT\"; }"));
  const std::string url = FileUrl(source);

  CDownload download(kTimeoutMs);
  for (const std::string& form : {url, "file:/" + url.substr(8)}) {  // "file:///C:/..." and "file:/C:/..."
    SCOPED_TRACE(form);
    ASSERT_TRUE(WriteFile(target_, "old"));
    EXPECT_EQ(download.Download(target_.c_str(), form.c_str()), kDownloadOk);
    EXPECT_EQ(ReadFile(target_), ReadFile(source));
  }

  // The target still holds the copy from the last round of the loop, so its absence afterwards
  // shows that a failed copy removes it as well.
  EXPECT_EQ(download.Download(target_.c_str(), "file:///C:/no/such/folder/x.pac"), CURLE_FILE_COULDNT_READ_FILE);
  EXPECT_FALSE(Exists(target_));
}

TEST_F(DownloadTest, RedirectsMayLeadToHttpButNotToFiles) {
  const std::wstring local = dir_.File(L"local.pac");
  ASSERT_TRUE(WriteFile(local, "a local file"));
  const std::string fileUrl = FileUrl(local);
  server_.Serve("/final.pac", "the final script");
  server_.Redirect("/moved.pac", "/final.pac");
  // The file exists and could be read through a direct file URL, so the refusal below can only
  // come from reaching it by way of a redirect.
  server_.Redirect("/to-file.pac", fileUrl);

  CDownload download(kTimeoutMs);
  EXPECT_EQ(download.Download(target_.c_str(), server_.Url("/moved.pac").c_str()), kDownloadOk);
  EXPECT_EQ(ReadFile(target_), "the final script");

  // The target holds "the final script" from the download before, which must not remain as if it
  // were the result of this one.
  EXPECT_EQ(download.Download(target_.c_str(), server_.Url("/to-file.pac").c_str()), CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_FALSE(Exists(target_));
}

TEST_F(DownloadTest, AServerThatNeverAnswersEndsWithTheTimeOut) {
  const int port = UnusedPort();
  // Something has to listen on the port: without a listener the download would end with
  // CURLE_COULDNT_CONNECT instead of the time-out.
  SilentListener silent(port);
  ASSERT_TRUE(silent.listening());
  CDownload download(300);
  EXPECT_EQ(download.Download(target_.c_str(), ("http://127.0.0.1:" + std::to_string(port) + "/x.pac").c_str()),
            kDownloadTimedOut);
  EXPECT_FALSE(Exists(target_));
}

TEST_F(DownloadTest, TheTimeOutBoundsTheWholeTransferOfANetworkScript) {
  // 64 pieces, one every 50 ms: longer than the time-out, though no wait
  // for the next piece is.
  server_.ServeSlowly("/slow.pac", std::string(64 * 16, 's'), 50);
  // The whole body would take 64 times 50 ms, 3200 ms, against a limit of 1000 ms. A limit that
  // started again with each piece would let it through.
  CDownload download(1000);
  EXPECT_EQ(download.Download(target_.c_str(), server_.Url("/slow.pac").c_str()), kDownloadTimedOut);
  EXPECT_FALSE(Exists(target_));
}

TEST_F(DownloadTest, ATimeOutOf0EndsNetworkDownloadsButNotFiles) {
  server_.Serve("/proxy.pac", "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n");
  const std::wstring source = dir_.File(L"source.pac");
  ASSERT_TRUE(WriteFile(source, "a local script"));
  const std::string fileUrl = FileUrl(source);

  // libcurl itself takes a time-out of 0 as no limit at all, so passing the number on unchanged
  // would let the network download succeed.
  CDownload download(0);
  EXPECT_EQ(download.Download(target_.c_str(), server_.Url("/proxy.pac").c_str()), kDownloadTimedOut);
  EXPECT_EQ(download.Download(target_.c_str(), fileUrl.c_str()), kDownloadOk);
  EXPECT_EQ(ReadFile(target_), "a local script");
}

TEST_F(DownloadTest, ASecondDownloadOnTheSameObjectIsRefusedWhileOneRuns) {
  server_.ServeHeld("/slow.pac", "the slow script");
  CDownload download(kTimeoutMs);
  // std::launch::async is needed: a deferred call would not start before first.get(), and the wait
  // for the held request would run out.
  auto first = std::async(std::launch::async, [&] {
    return download.Download(target_.c_str(), server_.Url("/slow.pac").c_str());
  });
  // Only when the request has reached the server is the first download certain to be under way; a
  // second call made earlier could win the race and not be refused.
  ASSERT_TRUE(server_.WaitForHeld(10000));
  const std::wstring other = dir_.File(L"other.pac");
  EXPECT_EQ(download.Download(other.c_str(), server_.Url("/slow.pac").c_str()), kDownloadBusy);
  EXPECT_FALSE(Exists(other));
  // The release is lasting, so the last download of this test, which asks for the same held path,
  // is answered at once.
  server_.Release();
  EXPECT_EQ(first.get(), kDownloadOk);
  EXPECT_EQ(ReadFile(target_), "the slow script");
  // Free again once it has ended.
  EXPECT_EQ(download.Download(other.c_str(), server_.Url("/slow.pac").c_str()), kDownloadOk);
}

TEST_F(DownloadTest, TheLocalMirrorIsReachedWithoutTheSharedProxy) {
  // The port is fixed because the exception is tied to this address; server_, on a port of its
  // own, stands for all other hosts.
  PacServer mirror(4158);
  if (!mirror.listening()) GTEST_SKIP() << "port 4158 is taken on this machine";
  PacServer proxyServer;
  ASSERT_TRUE(proxyServer.listening());
  const std::string mirrored = mirror.Url("/proxy.pac");
  const std::string elsewhere = server_.Url("/proxy.pac");
  mirror.Serve("/proxy.pac", "from the mirror");
  server_.Serve("/proxy.pac", "from the server");
  // A client that uses a proxy names the whole URL in its request, so the routes of the proxy are
  // keyed by full URLs.
  proxyServer.Serve(elsewhere, "through the proxy");
  // Gives a wrongly proxied mirror download a text of its own, so that the failure shows which way
  // the request went.
  proxyServer.Serve(mirrored, "the mirror through the proxy");

  proxy::ProxyRecord record;
  record.mode = 2;
  record.source = 1;
  proxy::SetHost(record, "127.0.0.1");
  record.port = static_cast<std::uint16_t>(proxyServer.port());
  ASSERT_TRUE(ProcessProxyConfig().Write(record));

  CDownload download(kTimeoutMs);
  EXPECT_EQ(download.Download(target_.c_str(), mirrored.c_str()), kDownloadOk);
  EXPECT_EQ(ReadFile(target_), "from the mirror");
  EXPECT_EQ(download.Download(target_.c_str(), elsewhere.c_str()), kDownloadOk);
  EXPECT_EQ(ReadFile(target_), "through the proxy");

  // The request lists prove the route taken: the mirror saw a bare path, the proxy saw only the
  // other URL, and server_ was never contacted directly.
  EXPECT_THAT(mirror.Targets(), ElementsAre("/proxy.pac"));
  EXPECT_THAT(proxyServer.Targets(), ElementsAre(elsewhere));
  EXPECT_TRUE(server_.Targets().empty());
}

}  // namespace
