/*
 * Pins down the rules for a consent request from arrival to answer: cutting its text out of raw
 * bytes, naming the requester, turning the prompt's end code into a result, building the answer
 * and timing the countdown. The tests share no state, and times are passed in as plain numbers, so
 * none of them waits for a clock.
 */
#include "tray/remote/core/consent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engb::remote {
namespace {

TEST(Consent, RequestTextEndsAtNulOrAtTheDataSize) {
  const char data[] = "S|Jane|8842|k7\0garbage";
  EXPECT_EQ(ConsentRequestText(data, sizeof data), "S|Jane|8842|k7");
  EXPECT_EQ(ConsentRequestText(data, 6), "S|Jane");  // not terminated within the size
  EXPECT_EQ(ConsentRequestText(nullptr, 12), "");
  EXPECT_EQ(ConsentRequestText(data, 0), "");
}

TEST(Consent, OnlyARequestWithField3NamesARequester) {
  EXPECT_EQ(ConsentRequesterName("S|Jane Doe (helpdesk)|8842|k7Qe2Lm9"), "Jane Doe (helpdesk)");
  // Empty pieces are dropped before fields are counted. That leaves S, Jane, 8842 and k7, so the
  // name is still field 1 and field 3 exists.
  EXPECT_EQ(ConsentRequesterName("S||Jane|8842||k7"), "Jane");
  EXPECT_FALSE(ConsentRequesterName("S|Jane Doe|8842"));
  EXPECT_FALSE(ConsentRequesterName(""));
}

TEST(Consent, OnlyAnExplicitAnswerIsTakenAsItIs) {
  const struct {
    // Must be wider than a byte: 97 + 256 is 353, whose low byte is 97, so a conversion that
    // narrowed the code before comparing would turn it into an acceptance.
    std::intptr_t endCode;
    ConsentResult result;
  } cases[] = {
      {97, kConsentAccepted}, {100, kConsentDeclined}, {116, kConsentNoAnswer},
      {-1, kConsentNoAnswer},  // the prompt could not be shown
      {0, kConsentNoAnswer},   {1, kConsentNoAnswer},   {2, kConsentNoAnswer},
      {101, kConsentNoAnswer}, {97 + 256, kConsentNoAnswer},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsentResultOfPrompt(c.endCode), c.result) << c.endCode;
}

TEST(Consent, TheAnswerIsTheRequestWithItsFirstByteReplaced) {
  const std::string request("S|Jane Doe|8842|k7Qe2Lm9|apiuser|8fM2|1714557600\0", 48);
  for (const ConsentResult result : {kConsentAccepted, kConsentDeclined, kConsentUnusableRequest, kConsentNoAnswer}) {
    const auto answer = ConsentAnswer(request.data(), request.size(), result);
    ASSERT_EQ(answer.size(), request.size());
    EXPECT_EQ(answer[0], result);
    EXPECT_EQ(std::string(answer.begin() + 1, answer.end()), request.substr(1));
  }
  // Any byte the caller hands over goes in as it is.
  const std::vector<std::uint8_t> shortRequest = {'7', '|', 'j', 'o', 'e', 0};
  EXPECT_EQ(ConsentAnswer(shortRequest.data(), shortRequest.size(), 1),
            (std::vector<std::uint8_t>{1, '|', 'j', 'o', 'e', 0}));
  EXPECT_EQ(ConsentAnswer(shortRequest.data(), shortRequest.size(), 0),
            (std::vector<std::uint8_t>{0, '|', 'j', 'o', 'e', 0}));
  // The answer has the request's size: a request without data gets an empty one.
  EXPECT_TRUE(ConsentAnswer(shortRequest.data(), 0, kConsentUnusableRequest).empty());
  EXPECT_TRUE(ConsentAnswer(nullptr, 0, kConsentUnusableRequest).empty());
  // The exception to the size rule: without data there is nothing to copy, so a size of 6 still
  // gives an empty answer.
  EXPECT_TRUE(ConsentAnswer(nullptr, 6, kConsentUnusableRequest).empty());
}

TEST(Consent, CountdownEndsOnceMoreThanTheLimitHasPassed) {
  const std::int64_t arrival = 1714557600;
  const ConsentCountdown none(arrival, 0);
  EXPECT_EQ(none.Remaining(arrival), 0u);
  // Nothing remains, yet the countdown is not over: expiry needs more elapsed seconds than the
  // limit, and 0 is not more than 0.
  EXPECT_FALSE(none.Expired(arrival));
  EXPECT_TRUE(none.Expired(arrival + 1)) << "time limit 0: the first tick, a second later, ends it";

  const ConsentCountdown minute(arrival, 60);
  EXPECT_EQ(minute.Remaining(arrival), 60u);
  EXPECT_EQ(minute.Remaining(arrival + 10), 50u);
  EXPECT_EQ(minute.Remaining(arrival + 75), 0u);
  // The same edge with a real limit: at 60 seconds nothing remains but the countdown still runs,
  // and it ends at 61.
  EXPECT_FALSE(minute.Expired(arrival + 60));
  EXPECT_TRUE(minute.Expired(arrival + 61));
  // The elapsed time is -5, so 60 - (-5) gives 65: the remainder is not capped at the limit.
  EXPECT_EQ(minute.Remaining(arrival - 5), 65u) << "the clock went back";

  // A negative limit is raised to 0. Kept as -30, it would count as expired on arrival, since 0 is
  // more than -30.
  const ConsentCountdown negative(arrival, -30);
  EXPECT_EQ(negative.limit(), 0);
  EXPECT_TRUE(negative.Expired(arrival + 1));
}

}  // namespace
}  // namespace engb::remote
