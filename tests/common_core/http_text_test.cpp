/*
 * Checks the text helpers of the HTTP code: the fixed request headers, the splitting of a header
 * block into lines, and the failure message for a step.
 */
#include "common/core/http_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engb::http {
namespace {

TEST(HttpText, RequestsCarryTheContentTypeAndSuppressAcceptAndExpect) {
  // In libcurl a header name with nothing after the colon removes the header that would be sent by
  // default.
  const std::vector<std::string> expected{"Accept:", "Expect:", "Content-Type: text/xml; charset=UTF-8"};
  EXPECT_EQ(RequestHeaderLines(), expected);
}

TEST(HttpText, SplitLinesKeepsOnlyNonEmptyLines) {
  const struct {
    const char* block;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\r\n", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"\n\none\r\r\ntwo\nthree", {"one", "two", "three"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.block), c.lines) << testing::PrintToString(c.block);
}

TEST(HttpText, StepFailureTextIsFormattedAndCut) {
  EXPECT_EQ(StepFailureText(kStepFollowLocation, 48),
            "CInetHttp > curl_easy_setopt(CURLOPT_FOLLOWLOCATION) failed - 48");
  EXPECT_EQ(StepFailureText(kStepSslOptions, 4), "CInetHttp > SetCurlSslOptions(SetCurlSslOptions) failed - 4");

  // 400 characters are meant to push the message over its maximum; the cut comes at the end, so
  // the leading "CInetHttp > " survives.
  const std::string longStep(400, 'x');
  const std::string text = StepFailureText(longStep, 7);
  EXPECT_EQ(text.size(), kMaxFailureText);
  EXPECT_EQ(text.substr(0, 12), "CInetHttp > ");
}

}  // namespace
}  // namespace engb::http
