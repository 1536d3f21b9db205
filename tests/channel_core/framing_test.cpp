/*
 * Tests the text side of the channel without sockets: cutting requests out of received bytes,
 * reading Content-Length, and finding a request's name, query and route. The assembly tests pass
 * chunks to AssembleRequests with a RequestBuffer, which keeps the unfinished rest between calls,
 * and a Recorder, which notes each dispatched request and decides whether it succeeded. In these
 * tests the result is the number of requests that succeeded, or kDropConnection.
 */
#include "bridge/channel/core/request_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engb::channel {
namespace {

// Records what the assembler dispatches; answers with the queued results.
struct Recorder {
  std::vector<std::string> requests;
  std::vector<std::size_t> headerLengths;
  // Taken from the front, one for each request. A 0 makes the request fail, which ends the
  // dispatching for that call.
  std::vector<int> results;  // next results, 1 when exhausted

  // The callable keeps a pointer to this Recorder, which must outlive it. The request is copied
  // into a string, since the view need not stay valid after the call.
  RequestDispatcher dispatcher() {
    return [this](std::string_view request, std::size_t headerLength) {
      requests.emplace_back(request);
      headerLengths.push_back(headerLength);
      if (results.empty()) return 1;
      const int r = results.front();
      results.erase(results.begin());
      return r;
    };
  }
};

const std::string kLogin = "POST /auth HTTP/1.1\r\nHost: 127.0.0.1:14107\r\nContent-Length: 5\r\n\r\nhello";
const std::string kStatus = "GET /status?key=abc HTTP/1.1\r\n\r\n";

TEST(RequestAssembly, RequestSplitAcrossReadsIsDispatchedOnceWhenComplete) {
  // Tries each cut from after the first byte to before the last, so it also falls inside a header
  // name, the blank line and the body.
  for (std::size_t split = 1; split < kLogin.size(); ++split) {
    RequestBuffer buffer;
    Recorder r;
    EXPECT_EQ(AssembleRequests(buffer, std::string_view(kLogin).substr(0, split), r.dispatcher()), 0);
    EXPECT_TRUE(r.requests.empty()) << "split at " << split;
    EXPECT_EQ(AssembleRequests(buffer, std::string_view(kLogin).substr(split), r.dispatcher()), 1);
    ASSERT_EQ(r.requests.size(), 1u);
    EXPECT_EQ(r.requests[0], kLogin);
    // The header length includes the blank line, so the 5 bytes of "hello" start exactly there.
    EXPECT_EQ(r.headerLengths[0], kLogin.size() - 5);
    EXPECT_TRUE(buffer.empty());
  }
}

TEST(RequestAssembly, PipelinedRequestsRunInOrderUntilOneFails) {
  RequestBuffer buffer;
  Recorder ok;
  EXPECT_EQ(AssembleRequests(buffer, kLogin + kStatus, ok.dispatcher()), 2);
  EXPECT_EQ(ok.requests, (std::vector<std::string>{kLogin, kStatus}));

  Recorder failing;
  failing.results = {0};
  // The buffer is used again and must hold nothing here: the check of Pending below expects
  // kStatus alone.
  buffer.Release();
  EXPECT_EQ(AssembleRequests(buffer, kLogin + kStatus, failing.dispatcher()), 0);
  EXPECT_EQ(failing.requests.size(), 1u) << "the second waits for more bytes";
  EXPECT_EQ(buffer.Pending(), kStatus);
  // An empty chunk is enough to get the waiting request dispatched. The queued 0 is used up, so
  // this one succeeds.
  EXPECT_EQ(AssembleRequests(buffer, "", failing.dispatcher()), 1);
  EXPECT_EQ(failing.requests.back(), kStatus);
}

TEST(RequestBuffer, ConsumingLeavesWhatIsPendingWhereItIs) {
  RequestBuffer buffer;
  buffer.Append(std::string(4000, 'a') + std::string(1000, 'b'));
  // Kept to show that Consume only moves the start of what is pending: four times 1000 bytes take
  // away the 4000 'a's, and the 'b's stay at their old address.
  const char* pending = buffer.Pending().data();
  for (int i = 0; i < 4; ++i) buffer.Consume(1000);
  EXPECT_EQ(buffer.Pending(), std::string(1000, 'b'));
  EXPECT_EQ(buffer.Pending().data(), pending + 4000) << "no byte moved for the consumed requests";

  // New bytes drop the consumed front once it outweighs what is pending.
  buffer.Append("c");
  EXPECT_EQ(buffer.Pending(), std::string(1000, 'b') + "c");
  // Only 1001 bytes are pending. Consuming more than that just empties the buffer, and the excess
  // of 999 is not taken from the "d" appended next.
  buffer.Consume(2000);
  EXPECT_TRUE(buffer.empty());
  buffer.Append("d");
  EXPECT_EQ(buffer.Pending(), "d");
}

TEST(RequestAssembly, ContentLengthOfALaterRequestDoesNotCountForAnEarlierOne) {
  RequestBuffer buffer;
  Recorder r;
  // A search that ran past the blank line of kStatus would find the 5 of kLogin and take that
  // request's first 5 bytes as a body.
  EXPECT_EQ(AssembleRequests(buffer, kStatus + kLogin, r.dispatcher()), 2);
  ASSERT_EQ(r.requests.size(), 2u);
  EXPECT_EQ(r.requests[0], kStatus) << "no Content-Length: dispatched at the blank line, empty body";
}

TEST(RequestAssembly, UnusableInputDropsTheConnection) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nine digits", "POST /auth HTTP/1.1\r\nContent-Length: 123456789\r\n\r\n"},
      {"negative", "POST /auth HTTP/1.1\r\nContent-Length: -5\r\n\r\n"},
      {"not a number", "POST /auth HTTP/1.1\r\nContent-Length: abc\r\n\r\n"},
      {"empty value", "POST /auth HTTP/1.1\r\nContent-Length: \r\n\r\n"},
      {"body over 1 MiB", "POST /auth HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n"},
      {"header over 64 KiB", "GET /x HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n"},
      {"no blank line in 64 KiB", "GET /x HTTP/1.1\r\nX: " + std::string(70000, 'a')},
  };
  for (const auto& c : cases) {
    RequestBuffer buffer;
    Recorder r;
    // The announced length alone decides: 1048577 is 1024 * 1024 + 1, and the drop comes although
    // no byte of that body was sent.
    EXPECT_EQ(AssembleRequests(buffer, c.bytes, r.dispatcher()), kDropConnection) << c.what;
    EXPECT_TRUE(r.requests.empty()) << c.what;
  }
}

TEST(RequestAssembly, WhatWaitsBehindFailedRequestsIsCappedAtOneMebibyte) {
  // A peer that streams requests that all fail: each receive dispatches one
  // and keeps the rest, until what is buffered passes 1 MiB.
  std::string stream;
  // 300,000 requests of 5 bytes are 1,500,000 bytes, more than the cap of 1,048,576, so the cap is
  // reached before the stream ends.
  for (int i = 0; i < 300000; ++i) stream += "P\r\n\r\n";
  RequestBuffer buffer;
  Recorder r;
  std::size_t offered = 0;
  int result = 0;
  while (offered < stream.size()) {
    // Refilled in each round, because an empty queue answers 1 and the assembler would then go on
    // to the next request.
    r.results.assign(1, 0);  // every request fails
    // 1023 is not a multiple of 5, so the chunks also end in the middle of a request.
    const std::string_view chunk = std::string_view(stream).substr(offered, 1023);
    offered += chunk.size();
    result = AssembleRequests(buffer, chunk, r.dispatcher());
    if (result == kDropConnection) break;
    ASSERT_EQ(result, 0);
    ASSERT_LE(buffer.size(), std::size_t{1024 * 1024}) << "after " << offered << " bytes";
  }
  EXPECT_EQ(result, kDropConnection) << "dropped once more than 1 MiB waits";
  EXPECT_GT(offered, std::size_t{1024 * 1024});
  // Each receive adds 1023 bytes and takes away 5, so about 1018 stay and the cap is passed after
  // some 1030 rounds. The bound allows twice the 5 consumed bytes for each request, plus one last
  // chunk.
  EXPECT_LT(offered, std::size_t{1024 * 1024} + 2 * r.requests.size() * 5 + 1024)
      << "not long after the cap: each receive consumed one request";
}

TEST(ContentLengthHeader, BlanksAroundTheValue) {
  // Blanks and tabs around the digits are dropped, while a sign, a letter or a blank between
  // digits gives no length. Eight digits pass, nine do not.
  const struct {
    const char* value;
    std::optional<std::size_t> length;
  } cases[] = {
      {"12", 12},         {"  12", 12},        {"12  ", 12},          {"\t12\t", 12},
      {" 12345678 ", 12345678},                {"   ", std::nullopt}, {"1 2", std::nullopt},
      {" 123456789", std::nullopt},            {" -5", std::nullopt}, {"+5", std::nullopt},
      {"12a ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContentLength(std::string("POST / HTTP/1.1\r\nContent-Length: ") + c.value + "\r\n\r\n"), c.length)
        << "[" << c.value << "]";
  }
  RequestBuffer buffer;
  Recorder r;
  EXPECT_EQ(AssembleRequests(buffer, "POST /auth HTTP/1.1\r\nContent-Length:  5 \r\n\r\nhello", r.dispatcher()), 1);
  ASSERT_EQ(r.requests.size(), 1u);
  // Cuts at the recorded header length, to show that the blanks around the 5 do not shift the
  // start of the body.
  EXPECT_EQ(r.requests[0].substr(r.headerLengths[0]), "hello");
}

TEST(ContentLengthHeader, ExactSpellingOnly) {
  EXPECT_EQ(ContentLength("POST / HTTP/1.1\r\nContent-Length: 12\r\n\r\n"), std::optional<std::size_t>(12));
  EXPECT_EQ(ContentLength("POST / HTTP/1.1\r\nContent-Length: 12345678\r\n\r\n"),
            std::optional<std::size_t>(12345678));
  // Another spelling counts as a missing header and gives 0, meaning no body. That differs from
  // the empty result, which stands for a value that cannot be used.
  EXPECT_EQ(ContentLength("POST / HTTP/1.1\r\ncontent-length: 12\r\n\r\n"), std::optional<std::size_t>(0));
  EXPECT_EQ(ContentLength("POST / HTTP/1.1\r\n\r\n"), std::optional<std::size_t>(0));
}

TEST(RequestTarget, NameAndQueryFromTheRequestLine) {
  // The cases fit a cut at the last slash and the last question mark: "/a/b?x=1?y=2" gives the
  // name "b?x=1" and the query "y=2". In "/a?x=/b" the last slash comes after the question mark,
  // so there is no name, and an empty name fails as well.
  const struct {
    const char* request;
    bool parsed;
    const char* name;
    const char* query;
  } cases[] = {
      {"GET /status?key=abc HTTP/1.1\r\n\r\n", true, "status", "key=abc"},
      {"POST /SECURED HTTP/1.1\r\n\r\n", true, "SECURED", ""},
      {"POST /v1/auth HTTP/1.1\r\n\r\n", true, "auth", ""},
      {"DELETE /auth HTTP/1.0\r\n\r\n", true, "auth", ""},
      {"GET /a/b?x=1?y=2 HTTP/1.1\r\n\r\n", true, "b?x=1", "y=2"},
      {"GET status HTTP/1.1\r\n\r\n", false, "", ""},
      {"GET / HTTP/1.1\r\n\r\n", false, "", ""},
      {"GET /?key=1 HTTP/1.1\r\n\r\n", false, "", ""},
      {"GET /a?x=/b HTTP/1.1\r\n\r\n", false, "", ""},
      {"GET/auth\r\n\r\n", false, "", ""},
      {"GET /auth HTTP/1.1", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto target = ParseRequestTarget(c.request);
    ASSERT_EQ(target.has_value(), c.parsed) << c.request;
    // A target that was not parsed has no name or query to compare.
    if (!target) continue;
    EXPECT_EQ(target->name, c.name) << c.request;
    EXPECT_EQ(target->query, c.query) << c.request;
  }
}

TEST(RequestRoute, AuthAndSecuredWithoutRegardToCase) {
  EXPECT_EQ(RouteOf("auth"), RequestRoute::Auth);
  EXPECT_EQ(RouteOf("AUTH"), RequestRoute::Auth);
  EXPECT_EQ(RouteOf("Secured"), RequestRoute::Secured);
  // The whole name has to match; one that only begins with a known name goes to Internal like
  // other names.
  EXPECT_EQ(RouteOf("securedx"), RequestRoute::Internal);
  EXPECT_EQ(RouteOf("status"), RequestRoute::Internal);
}

}  // namespace
}  // namespace engb::channel
