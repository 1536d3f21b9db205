// ApplyProxy on real libcurl handles: which proxy, which protocol and which
// credentials a connection ends up using, seen from stub servers on this
// machine, and the tray's registration with the HTTP client.
#include "common/http/connection_proxy.h"
#include "common/http/curl_owners.h"
#include "common/http/http_request.h"
#include "common/proxy_config.h"
#include "tests/http/stub_server.h"
#include "tests/proxy_config/proxy_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engb;
using namespace engb::test;
using proxy::ProxyRecord;
using testing::ElementsAre;
using testing::StartsWith;

namespace {

// libcurl's write callback. A body can arrive in several pieces, so each is appended; returning
// anything but the full byte count would make libcurl abort the transfer with a write error.
size_t Collect(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Keeps ApplyProxy's own answer apart from the transfer's, since a proxy can be applied without
// error and the transfer still fail. status stays 0 when no HTTP response came.
struct Transfer {
  CURLcode applied = CURLE_OK;
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string body;
};

// One GET of url on a fresh handle after ApplyProxy; presetType, when not
// -1, is the proxy type the handle has before ApplyProxy runs.
Transfer Fetch(ProxyConfig& config, const std::string& url, long presetType = -1) {
  Transfer t;
  // Declared after t, so the handle that holds a pointer to t.body is cleaned up first.
  unique_curl_easy easy(curl_easy_init());
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 20000L);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &t.body);
  // Must come before ApplyProxy: the point of a preset is to see whether ApplyProxy overrides it
  // or leaves it alone.
  if (presetType != -1) curl_easy_setopt(easy.get(), CURLOPT_PROXYTYPE, presetType);
  t.applied = config.ApplyProxy(easy.get());
  t.result = curl_easy_perform(easy.get());
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &t.status);
  return t;
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  // Keeps the pointer, not a copy, so name must outlive the object; a string literal does. The
  // destructor removes the variable and does not bring back an earlier value.
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    ::SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedEnvironment() { ::SetEnvironmentVariableA(name_, nullptr); }

 private:
  const char* name_;
};

// One stub server serves the whole suite, as origin server and as proxy alike. Its recorded
// requests are cleared before each test, so a test sees its own traffic only. The policy database,
// the log capture and the shared record's helpers come from the base fixture.
class ApplyProxyTest : public ProxyRecordTest {
 protected:
  static void SetUpTestSuite() { server_ = StubServer::Http(); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    ProxyRecordTest::SetUp();
    ASSERT_GT(server_->port(), 0);
    server_->ClearRequests();
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT skips its own reset, and the HTTP client would keep a
    // pointer to a ProxyConfig that was a local of that test.
    SetConnectionProxy(nullptr);
    ProxyRecordTest::TearDown();
  }

  static std::uint16_t port() { return static_cast<std::uint16_t>(server_->port()); }
  static std::string Direct(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const RecordedRequest& r : server_->Requests()) targets.push_back(r.target);
    return targets;
  }

  static std::unique_ptr<StubServer> server_;
};

std::unique_ptr<StubServer> ApplyProxyTest::server_;

TEST_F(ApplyProxyTest, ProxyTypeMinusOneLeavesLibcurlsDefault) {
  // Stands in as the proxy and records what a client sends first, which is enough to tell the
  // protocols apart: an HTTP request starts with its method, SOCKS4 with the byte 4 and SOCKS5
  // with the byte 5.
  FirstBytesServer proxy;
  ASSERT_GT(proxy.port(), 0);
  // A numeric target, so that no SOCKS variant resolves a name before it
  // reaches the proxy.
  const std::string url = "http://127.0.0.1:9/type";
  const struct {
    const char* what;
    long preset;  // the handle's type before ApplyProxy; -1: libcurl's default
    // -1 and 0 differ. With SOCKS4 preset, -1 leaves it and the proxy receives the byte 4, while 0
    // switches the handle to HTTP and the proxy receives "GET".
    std::int16_t recordType;
    std::string firstBytes;
  } cases[] = {
      {"default stays HTTP", -1, -1, "GET http://127.0.0.1:9/type HTTP/1.1\r\n"},
      {"SOCKS4 set before stays", CURLPROXY_SOCKS4, -1, std::string(1, '\x04')},
      {"0 selects HTTP", CURLPROXY_SOCKS4, 0, "GET http://127.0.0.1:9/type HTTP/1.1\r\n"},
      {"4 selects SOCKS4", -1, 4, std::string(1, '\x04')},
      {"5 selects SOCKS5", -1, 5, std::string(1, '\x05')},
  };
  ProxyConfig config;
  ASSERT_TRUE(config.Open());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    proxy.Clear();
    ASSERT_TRUE(config.Write(Record(2, 4, "127.0.0.1", static_cast<std::uint16_t>(proxy.port()), c.recordType, 0)));
    const Transfer t = Fetch(config, url, c.preset);
    // Only ApplyProxy's answer is checked, not the transfer's, because the bytes that reached the
    // proxy decide the case.
    EXPECT_EQ(t.applied, CURLE_OK);
    const auto received = proxy.Received();
    ASSERT_EQ(received.size(), 1u) << "one connection to the proxy";
    EXPECT_THAT(received[0], StartsWith(c.firstBytes));
  }
}

TEST_F(ApplyProxyTest, CredentialsComeFromThePolicyWhenTheRecordAsksForAuthentication) {
  const struct {
    const char* what;
    const char* authentication;
    long status;
    std::string authorization;  // empty: none sent
  } cases[] = {
      {"user name without password", R"("auth_type": 2, "auth_required": true, "username": "svc-proxy")", 200,
       "Basic c3ZjLXByb3h5Og=="},  // "svc-proxy:"
      {"user name and password",
       R"("auth_type": 2, "auth_required": true, "username": "svc-proxy", "password": "Pr0xy-S3cret")", 200,
       "Basic c3ZjLXByb3h5OlByMHh5LVMzY3JldA=="},  // "svc-proxy:Pr0xy-S3cret"
      {"authentication not required",
       R"("auth_type": 2, "auth_required": false, "username": "svc-proxy", "password": "Pr0xy-S3cret")", 407, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The policy has to be loaded before Open, which fills the record from it when it creates the
    // record.
    ASSERT_TRUE(db_.Load(PolicyWithProxy(R"({"mode": 2, "source": 1, "server": "127.0.0.1", "port": )" +
                                         std::to_string(port()) + ", " + c.authentication + "}")));
    server_->ClearRequests();
    ProxyConfig config;
    ASSERT_TRUE(config.Open());

    // Names under .invalid do not resolve, so this request can reach the stub only if libcurl
    // hands the name to the proxy.
    const Transfer t = Fetch(config, "http://proxied.invalid/auth/page");
    EXPECT_EQ(t.result, CURLE_OK) << curl_easy_strerror(t.result);
    EXPECT_EQ(t.status, c.status);
    const auto requests = server_->Requests();
    ASSERT_FALSE(requests.empty());
    // Looks at the last request, so the check holds whether the credentials go out at once or
    // after a first 407 answer.
    EXPECT_EQ(requests.back().target, "http://proxied.invalid/auth/page");
    EXPECT_EQ(requests.back().Header("Proxy-Authorization"), c.authorization);
    if (c.authorization.empty()) {
      EXPECT_EQ(requests.size(), 1u) << "no second attempt without credentials";
    }
    // Releases the record so that the next case creates it anew from its own policy instead of
    // opening this one.
    config.Close();
  }
}

TEST_F(ApplyProxyTest, WithoutAProxyInUseConnectionsGoDirectNotEvenThroughTheEnvironment) {
  ScopedEnvironment environment("http_proxy", Direct(""));
  ProxyConfig config;
  ASSERT_TRUE(config.Open());  // no policy: the zero record

  // Without ApplyProxy libcurl takes the proxy from the environment.
  unique_curl_easy plain(curl_easy_init());
  std::string body;
  curl_easy_setopt(plain.get(), CURLOPT_URL, "http://proxied.invalid/page");
  curl_easy_setopt(plain.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(plain.get(), CURLOPT_WRITEDATA, &body);
  // Proves that the variable really works in this process; without this step the loop below would
  // pass even if libcurl ignored the environment.
  ASSERT_EQ(curl_easy_perform(plain.get()), CURLE_OK);
  ASSERT_EQ(body, kProxiedBody) << "the environment's proxy was not used";
  server_->ClearRequests();

  for (const ProxyRecord& shared : {ProxyRecord{}, Record(1, 1, "127.0.0.1", port(), 0, 0)}) {
    // Write answers whether a proxy is in use, so false is the expected answer for both records.
    // The second one names the running stub, yet mode 1 keeps it from being used.
    ASSERT_FALSE(config.Write(shared));
    const Transfer direct = Fetch(config, Direct("/plain"));
    EXPECT_EQ(direct.applied, CURLE_OK);
    EXPECT_EQ(direct.result, CURLE_OK);
    EXPECT_EQ(direct.body, kPlainBody);
    // Had the environment's proxy been taken, the stub would have answered. A failure to resolve
    // the target itself shows that ApplyProxy switched that proxy off as well.
    const Transfer proxied = Fetch(config, "http://proxied.invalid/page");
    EXPECT_EQ(proxied.result, CURLE_COULDNT_RESOLVE_HOST) << curl_easy_strerror(proxied.result);
  }
  // Two records with one direct request each give two entries; the failed lookups leave none.
  EXPECT_THAT(Targets(), ElementsAre("/plain", "/plain")) << "origin-form requests: no proxy";
}

TEST_F(ApplyProxyTest, ModeThreeUsesTheProxyOnlyWhileItAcceptsConnections) {
  const int refused = UnusedPort();
  ProxyConfig config;
  ASSERT_TRUE(config.Open());

  // Not reachable: direct.
  ASSERT_TRUE(config.Write(Record(3, 4, "127.0.0.1", static_cast<std::uint16_t>(refused), 0, 0)));
  {
    LogCapture log;
    const Transfer t = Fetch(config, Direct("/plain"));
    // The refused connection belongs to the reachability test. The transfer itself succeeds
    // because it goes straight to the stub, and the log line says use=0.
    EXPECT_EQ(t.result, CURLE_OK) << curl_easy_strerror(t.result);
    EXPECT_EQ(t.body, kPlainBody);
    EXPECT_THAT(log.Messages("PROXY ("),
                ElementsAre("PROXY (host=127.0.0.1, port=" + std::to_string(refused) + ", use=0)"));
  }
  // Reachable again: the next connection uses it.
  ASSERT_TRUE(config.Write(Record(3, 4, "127.0.0.1", port(), 0, 0)));
  {
    LogCapture log;
    const Transfer t = Fetch(config, "http://proxied.invalid/page");
    EXPECT_EQ(t.result, CURLE_OK) << curl_easy_strerror(t.result);
    EXPECT_EQ(t.body, kProxiedBody);
    EXPECT_THAT(log.Messages("PROXY ("),
                ElementsAre("PROXY (host=127.0.0.1, port=" + std::to_string(port()) + ", use=1)"));
  }
  // A name that does not resolve is not ruled out: the proxy is applied and
  // libcurl reports it.
  ASSERT_TRUE(config.Write(Record(3, 4, "proxy.invalid", 3128, 0, 0)));
  {
    LogCapture log;
    const Transfer t = Fetch(config, "http://proxied.invalid/page");
    // The error code carries the proof: a direct attempt would have failed with
    // CURLE_COULDNT_RESOLVE_HOST, as the target does not resolve either.
    EXPECT_EQ(t.result, CURLE_COULDNT_RESOLVE_PROXY) << curl_easy_strerror(t.result);
    EXPECT_THAT(log.Messages("PROXY ("), ElementsAre("PROXY (host=proxy.invalid, port=3128, use=1)"));
  }
  // The first fetch came directly and the second through the proxy; the third ended at the name
  // lookup and never reached the stub.
  EXPECT_THAT(Targets(), ElementsAre("/plain", "http://proxied.invalid/page"));
}

TEST_F(ApplyProxyTest, TheRegisteredProxyConfigServesTheHttpClientsConnections) {
  ASSERT_TRUE(db_.Load(PolicyWithProxy(R"({"mode": 2, "source": 1, "server": "127.0.0.1", "port": )" +
                                       std::to_string(port()) + "}")));
  ProxyConfig config;
  // Registers a bare pointer, so config must stay alive until the registration is cleared below.
  SetConnectionProxy(&config);  // opens the record at the first connection

  HttpRequest request;
  ASSERT_TRUE(request.Connection().OpenConnection("http://proxied.invalid")) << request.Connection().ErrorText();
  ASSERT_EQ(request.Get("/page"), S_OK) << request.Error();
  EXPECT_EQ(std::string(request.Response(), request.ResponseLength()), kProxiedBody);
  request.Connection().Close();
  SetConnectionProxy(nullptr);

  EXPECT_THAT(Targets(), ElementsAre("http://proxied.invalid/page"));
  // The single line comes from creating the record at the first connection. Mode 2 is not tested
  // for reachability, so no "PROXY (" line follows.
  EXPECT_THAT(log_.Messages("PROXY"),
              ElementsAre("PROXY COPIED (host=127.0.0.1, port=" + std::to_string(port()) + ", use=1)"));
}

}  // namespace
