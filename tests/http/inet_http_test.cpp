// The HTTP client against a plain-HTTP stub on this machine: requests,
// headers, content encodings, redirects, reading, aborting and failures.
#include "common/core/http_text.h"
#include "common/http/connection_proxy.h"
#include "common/http/http_request.h"
#include "tests/support/log_capture.h"
#include "tests/http/stub_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>

using namespace engb::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr char kContentType[] = "text/xml; charset=UTF-8";

// Builds the string from the length, so a null byte inside the response does not cut it short.
std::string Body(const HttpRequest& request) { return std::string(request.Response(), request.ResponseLength()); }

// Reads a response to its end with ReadChunk, checking the chunk size.
int ReadAll(CInetHttp& http, std::string* body) {
  // ReadChunk returns 1 while more may follow, 0 at the end and -1 on failure. The delivered bytes
  // are appended before the state is looked at, so data that arrives with the last state is kept.
  char buffer[CInetHttp::kChunkSize];
  for (;;) {
    std::size_t delivered = 0;
    const int state = http.ReadChunk(buffer, &delivered);
    EXPECT_LE(delivered, CInetHttp::kChunkSize);
    body->append(buffer, delivered);
    if (state != 1) return state;
  }
}

// All tests of the suite share one stub server, while each test gets its own log capture. The
// recorded requests are cleared before each test, so tests can count requests from zero.
class HttpClientTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = StubServer::Http(); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    // The port is not positive when the stub could not bind; a fatal failure here keeps the test
    // body from running.
    ASSERT_GT(server_->port(), 0);
    server_->ClearRequests();
  }

  // An HttpRequest with its connection open to the stub.
  std::unique_ptr<HttpRequest> Open(const std::atomic<bool>* abortFlag = nullptr) {
    auto request = std::make_unique<HttpRequest>(abortFlag);
    EXPECT_TRUE(request->Connection().OpenConnection(server_->Url().c_str()))
        << request->Connection().ErrorText();
    return request;
  }

  static std::unique_ptr<StubServer> server_;
  LogCapture log_;
};

std::unique_ptr<StubServer> HttpClientTest::server_;

TEST_F(HttpClientTest, GzipIsDecodedAndIdentityPassedThrough) {
  // One connection serves all four requests. Alternating the encodings shows that the decoding
  // state of one response does not leak into the next.
  auto request = Open();
  const struct {
    const char* path;
    std::string body;
    const char* encoding;
  } cases[] = {
      {"/gzip", GzippedText(), "gzip"},
      {"/plain", kPlainBody, "identity"},
      {"/gzip", GzippedText(), "gzip"},
      {"/plain", kPlainBody, "identity"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(request->Get(c.path), S_OK) << c.path << ": " << request->Error();
    EXPECT_EQ(Body(*request), c.body) << c.path;
    // The buffer holds a terminator just past the reported length, so callers may also read the
    // response as a C string.
    EXPECT_EQ(request->Response()[request->ResponseLength()], '\0') << c.path;
    EXPECT_EQ(request->Connection().ContentEncoding(), c.encoding) << c.path;
    EXPECT_THAT(request->Error(), IsEmpty());
  }
  request->Connection().Close();
}

TEST_F(HttpClientTest, AfterARedirectOnlyTheFinalResponsesEncodingCounts) {
  auto request = Open();
  // The 302 answer of /redirect-to-plain has a gzip body and header of its own, while its target
  // is sent as identity. A client that kept the first header would try to decompress plain text.
  const struct {
    const char* path;
    std::string body;
    const char* encoding;
  } cases[] = {
      {"/redirect-to-plain", kPlainBody, "identity"},
      {"/redirect-to-gzip", GzippedText(), "gzip"},
      {"/redirect-to-plain", kPlainBody, "identity"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(request->Get(c.path), S_OK) << c.path << ": " << request->Error();
    EXPECT_EQ(Body(*request), c.body) << c.path;
    EXPECT_EQ(request->Connection().ContentEncoding(), c.encoding) << c.path;
  }
  const auto requests = server_->Requests();
  // Three cases with two requests each: the redirects are at indexes 0, 2 and 4, their targets at
  // 1, 3 and 5.
  ASSERT_EQ(requests.size(), 6u) << "every redirect was followed";
  EXPECT_EQ(requests[1].target, "/plain");
  EXPECT_EQ(requests[3].target, "/gzip");
}

TEST_F(HttpClientTest, EveryRequestCarriesTheContentTypeAndNoAcceptOrExpect) {
  auto request = Open();
  // 1536 * 1024 is 1,572,864 bytes, which is above the limit of 1,048,576.
  const std::string large(1536 * 1024, 'L');  // libcurl would ask to continue above 1 MiB
  ASSERT_EQ(request->Get("/plain"), S_OK);
  ASSERT_EQ(request->Post("/echo", "<a>small</a>", 12), S_OK);
  EXPECT_EQ(Body(*request), "<a>small</a>");
  ASSERT_EQ(request->Post("/echo", large.data(), large.size()), S_OK);
  EXPECT_EQ(Body(*request), large);
  ASSERT_EQ(request->Post("/echo", nullptr, 0), S_OK);

  // PUT and DELETE are sent on the connection itself, so the test has to read each response to its
  // end before the next request.
  CInetHttp& http = request->Connection();
  std::string body;
  ASSERT_TRUE(http.SendRequest("PUT", "/echo", "put body", 8));
  EXPECT_EQ(ReadAll(http, &body), 0);
  EXPECT_EQ(body, "put body");
  body.clear();
  ASSERT_TRUE(http.SendRequest("DELETE", "/echo"));
  EXPECT_EQ(ReadAll(http, &body), 0);
  EXPECT_EQ(body, "deleted");

  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 6u);
  const char* methods[] = {"GET", "POST", "POST", "POST", "PUT", "DELETE"};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const RecordedRequest& r = requests[i];
    EXPECT_EQ(r.method, methods[i]);
    // Counting, rather than asking whether the header is there, also catches a header that is sent
    // twice.
    EXPECT_EQ(r.Count("Content-Type"), 1) << r.method << " " << i;
    EXPECT_EQ(r.Header("Content-Type"), kContentType) << r.method << " " << i;
    EXPECT_FALSE(r.Has("Accept")) << r.method << " " << i << ": " << r.Header("Accept");
    EXPECT_FALSE(r.Has("Expect")) << r.method << " " << i << ": " << r.Header("Expect");
  }
  EXPECT_EQ(requests[1].body, "<a>small</a>");
  // Comparing inside EXPECT_TRUE keeps 1.5 MB of text out of a failure message.
  EXPECT_TRUE(requests[2].body == large);
  EXPECT_EQ(requests[4].body, "put body");
  http.Close();
}

TEST_F(HttpClientTest, PostWithAnEmptyBodySendsContentLengthZero) {
  auto request = Open();
  const char empty[] = "";
  // A null pointer and a pointer to an empty string must both count as an empty body.
  for (const char* body : {static_cast<const char*>(nullptr), empty}) {
    // Cleared in each round, so that the request count of 1 below holds for both rounds.
    server_->ClearRequests();
    ASSERT_EQ(request->Post("/echo", body, 0), S_OK) << request->Error();
    EXPECT_EQ(request->ResponseLength(), 0u);
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Length"), "0");
    EXPECT_THAT(requests[0].body, IsEmpty());
  }
}

TEST_F(HttpClientTest, VerbsAndChunkedReading) {
  auto request = Open();
  CInetHttp& http = request->Connection();
  const struct {
    const char* verb;
    const char* path;
    const char* method;  // as the server sees it
    std::string response;
  } cases[] = {
      {"GET", "/big", "GET", BigBody()},
      {"HEAD", "/plain", "HEAD", ""},
      {"PUT", "/echo", "PUT", "put body"},
      {"DELETE", "/echo", "DELETE", "deleted"},
      {"get", "/plain", "GET", kPlainBody},  // unknown verbs go as GET
      {"GET", "/plain", "GET", kPlainBody},
  };
  for (const auto& c : cases) {
    server_->ClearRequests();
    std::string body;
    // The body is passed with every verb, but only PUT may put it on the wire; the last check of
    // the loop verifies that.
    ASSERT_TRUE(http.SendRequest(c.verb, c.path, "put body", 8)) << c.verb;
    EXPECT_EQ(ReadAll(http, &body), 0) << c.verb;
    // The sizes are compared first because they make a readable message when the 3 MiB body
    // differs.
    EXPECT_EQ(body.size(), c.response.size()) << c.verb;
    EXPECT_TRUE(body == c.response) << c.verb;
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u) << c.verb;
    EXPECT_EQ(requests[0].method, c.method);
    EXPECT_EQ(requests[0].body, std::string(c.method) == "PUT" ? "put body" : "") << c.verb;
  }
  http.Close();
}

TEST_F(HttpClientTest, TheAbortFlagEndsALongResponse) {
  std::atomic<bool> abortFlag{false};
  auto request = Open(&abortFlag);

  // The stub counts pieces over its whole life, so the wait has to be relative to the count at the
  // start.
  const int before = server_->StreamedPieces();
  // Waits for four more pieces before it sets the flag, so the abort hits a response that is
  // already being read. With one piece every 50 ms, this takes about 200 ms.
  std::thread aborter([&] {
    while (server_->StreamedPieces() < before + 4) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    abortFlag = true;
  });
  // The stub streams until the client goes away: only the flag ends this.
  EXPECT_EQ(request->Get("/stream"), E_FAIL);
  aborter.join();
  EXPECT_EQ(request->Error(), "Failed to read");

  // Set before the request, nothing is sent.
  server_->ClearRequests();
  EXPECT_EQ(request->Get("/plain"), E_FAIL);
  EXPECT_EQ(request->Error(), "Aborting...");
  EXPECT_THAT(server_->Requests(), IsEmpty());

  // The same connection must work again once the flag is cleared, even though its last response
  // was cut off midway.
  abortFlag = false;
  EXPECT_EQ(request->Get("/plain"), S_OK) << request->Error();
  EXPECT_EQ(Body(*request), kPlainBody);
  request->Connection().Close();
}

TEST_F(HttpClientTest, AnUnreachableHostIsTriedTwiceAndLogged) {
  HttpRequest request;
  CInetHttp& http = request.Connection();
  // Nothing listens on this port, so the connection attempt is refused.
  const std::string url = "http://127.0.0.1:" + std::to_string(UnusedPort());
  EXPECT_FALSE(http.OpenConnection(url.c_str()));
  EXPECT_EQ(http.ErrorCode(), CURLE_COULDNT_CONNECT);
  EXPECT_EQ(http.ErrorText(), curl_easy_strerror(CURLE_COULDNT_CONNECT));
  // ElementsAre demands exactly one line: the failure is logged once for the whole call, not once
  // for each attempt.
  EXPECT_THAT(log_.Messages("CInetHttp"),
              ElementsAre("CInetHttp > WaitForConnect failed - 7 (Couldn't connect to server)"));

  EXPECT_EQ(request.Get("/plain"), E_FAIL);
  EXPECT_EQ(request.Error(), "Not Connected");
  EXPECT_EQ(request.Post("/echo", "x", 1), E_FAIL);
  EXPECT_EQ(request.Error(), "Not Connected");
  // Requests without a connection are turned down before SendRequest logs anything.
  EXPECT_THAT(log_.Messages("SendRequest"), IsEmpty());

  // A peer that takes the connection and drops it at once (no TLS
  // handshake) counts the attempts: the first and the one retry.
  DroppingServer dropping;
  HttpRequest secure;
  const std::string secureUrl = "https://127.0.0.1:" + std::to_string(dropping.port());
  EXPECT_FALSE(secure.Connection().OpenConnection(secureUrl.c_str()));
  EXPECT_EQ(dropping.accepted(), 2);
  // The test does not fix which error libcurl reports for a dropped handshake. It takes the code
  // it got and builds the expected log line from it.
  const int code = secure.Connection().ErrorCode();
  EXPECT_NE(code, 0);
  EXPECT_THAT(log_.Messages("WaitForConnect failed - " + std::to_string(code)),
              ElementsAre("CInetHttp > WaitForConnect failed - " + std::to_string(code) + " (" +
                          curl_easy_strerror(static_cast<CURLcode>(code)) + ")"));
  EXPECT_EQ(secure.Get("/plain"), E_FAIL);
  EXPECT_EQ(secure.Error(), "Not Connected");
}

TEST_F(HttpClientTest, AHandleThatCannotBeSetUpIsReportedAndClosed) {
  // libcurl refuses option strings over 8 MB: the URL step fails.
  HttpRequest request;
  // 9 * 1024 * 1024 is 9,437,184 characters, well over that limit.
  const std::string url = "http://localhost/" + std::string(9 * 1024 * 1024, 'u');
  EXPECT_FALSE(request.Connection().OpenConnection(url.c_str()));
  const std::string expected = "CInetHttp > curl_easy_setopt(CURLOPT_URL) failed - 43";
  EXPECT_EQ(request.Connection().ErrorText(), expected);
  EXPECT_EQ(request.Connection().ErrorCode(), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_THAT(log_.Messages("CInetHttp"), ElementsAre(expected));
  // A failed setup step must not leave a half-configured handle open, so the Get below finds no
  // connection.
  EXPECT_FALSE(request.Connection().IsOpen());
  EXPECT_EQ(request.Get("/plain"), E_FAIL);
  EXPECT_EQ(request.Error(), "Not Connected");
}

TEST_F(HttpClientTest, ARequestThatCannotBeMadeIsLoggedWithTheErrorText) {
  auto request = Open();
  // Throws from inside the client's request setup; the exception must come back as E_FAIL and not
  // leave Post.
  CInetHttp::SetRequestAllocationHook([] { throw std::bad_alloc(); });
  const HRESULT result = request->Post("/echo", "x", 1);
  // The hook is static and would affect later tests as well, so it is removed before the first
  // assertion that can end this test.
  CInetHttp::SetRequestAllocationHook(nullptr);
  EXPECT_EQ(result, E_FAIL);
  const auto lines = log_.Lines();
  // Must be fatal: with fewer than two lines, the unsigned index lines.size() - 2 would wrap
  // around.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_THAT(lines[lines.size() - 2], testing::EndsWith("FAILED CInetHttp::SendRequest(POST, /echo);"));
  EXPECT_THAT(lines.back(), testing::EndsWith("m_szError = " + request->Connection().ErrorText()));
  EXPECT_EQ(request->Error(), request->Connection().ErrorText());
  EXPECT_TRUE(server_->Requests().empty()) << "nothing was sent";
  EXPECT_EQ(request->Get("/plain"), S_OK) << "the connection still serves";
  request->Connection().Close();
}

TEST_F(HttpClientTest, AClosedConnectionFailsUntilItIsOpenedAgain) {
  auto request = Open();
  ASSERT_EQ(request->Get("/plain"), S_OK);
  request->Connection().Close();
  EXPECT_EQ(request->Get("/plain"), E_FAIL);
  EXPECT_EQ(request->Error(), "Not Connected");
  // Starts at 99 to show that ReadChunk sets the count to 0 even when it fails.
  std::size_t delivered = 99;
  char buffer[CInetHttp::kChunkSize];
  EXPECT_EQ(request->Connection().ReadChunk(buffer, &delivered), -1);
  EXPECT_EQ(delivered, 0u);

  // Reopens the same object, so Close must leave it in a state from which it can connect again.
  ASSERT_TRUE(request->Connection().OpenConnection(server_->Url().c_str()));
  EXPECT_EQ(request->Get("/plain"), S_OK) << request->Error();
  EXPECT_EQ(Body(*request), kPlainBody);
  request->Connection().Close();
}

// Each connection keeps its own end-of-header-block state: gzip bodies on
// one thread stay decoded while redirects run on another.
TEST_F(HttpClientTest, ConnectionsOnTwoThreadsKeepTheirOwnEncoding) {
  // The workers only count mismatches; the assertion runs on the main thread after both have
  // joined.
  std::atomic<int> wrong{0};
  // Each worker has its own HttpRequest and alternates between its two paths, six times each:
  // first for even i, second for odd i.
  auto worker = [&](const char* first, const char* second) {
    HttpRequest request;
    if (!request.Connection().OpenConnection(server_->Url().c_str())) {
      ++wrong;
      return;
    }
    for (int i = 0; i < 12; ++i) {
      const char* path = i % 2 ? second : first;
      const std::string expected = std::string(path) == "/gzip" ? GzippedText() : std::string(kPlainBody);
      if (request.Get(path) != S_OK || Body(request) != expected) ++wrong;
    }
    request.Connection().Close();
  };
  // The two threads take the paths in opposite order, so gzip answers on one tend to overlap with
  // redirects on the other.
  std::thread a(worker, "/gzip", "/redirect-to-plain");
  std::thread b(worker, "/redirect-to-plain", "/gzip");
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Points each handle it is given at a fixed proxy address and counts how often it was asked. The
// result of curl_easy_setopt goes back to the caller.
class RecordingProxy : public IConnectionProxy {
 public:
  explicit RecordingProxy(std::string proxy) : proxy_(std::move(proxy)) {}
  CURLcode ApplyProxy(CURL* connection) override {
    ++calls;
    return curl_easy_setopt(connection, CURLOPT_PROXY, proxy_.c_str());
  }
  int calls = 0;

 private:
  std::string proxy_;
};

TEST_F(HttpClientTest, TheRegisteredProxyIsAppliedToEachNewConnection) {
  RecordingProxy proxy("http://127.0.0.1:" + std::to_string(server_->port()));
  // Registers the address of a local object. It is unregistered before the first assertion that
  // can return, so no later connection can reach it after this test has ended.
  SetConnectionProxy(&proxy);
  HttpRequest request;
  // Names under .invalid never resolve, so a successful open shows that the connection went to the
  // proxy.
  const bool opened = request.Connection().OpenConnection("http://proxied.invalid");
  SetConnectionProxy(nullptr);
  ASSERT_TRUE(opened) << request.Connection().ErrorText();
  EXPECT_EQ(proxy.calls, 1);

  ASSERT_EQ(request.Get("/page"), S_OK) << request.Error();
  EXPECT_EQ(Body(request), kProxiedBody);
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // A client sends the absolute URL as the target when it talks to an HTTP proxy; a direct request
  // would show only /page.
  EXPECT_EQ(requests[0].target, "http://proxied.invalid/page");
  request.Connection().Close();

  // Nothing registered: direct connections.
  auto direct = Open();
  // The count is still 1, so opening the direct connection did not call the unregistered proxy.
  EXPECT_EQ(proxy.calls, 1);
  direct->Connection().Close();
}

}  // namespace
