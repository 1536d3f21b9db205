/*
 * Drives the consent decision for a remote support request with hand-built pipe messages and a
 * lambda in place of the dialog. A message is read into its fields, the lambda is asked, and its
 * end code becomes the result that goes into the first byte of the answer. A request that lacks
 * field 3 has to skip the question and leave a log entry. The messages point into the tests' own
 * strings, so a string must outlive the message made from it.
 */
#include "tray/remote/remote_access_request.h"

#include "tests/support/log_capture.h"
#include "tray/ipc_ids.h"
#include "tray/remote/core/remote_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace engb::test {
namespace {

using engb::remote::ConsentResult;
using ::testing::SizeIs;

// The message borrows the string's buffer, which is why a temporary cannot be passed. An empty
// string gives a null pointer with size 0.
IpcMessage Request(std::string& data) {
  return IpcMessage{1, engb::tray::ID_REMOTE_IT_USER_CONSENT_REQUEST, 0, static_cast<std::uint16_t>(data.size()),
                    data.empty() ? nullptr : data.data()};
}

TEST(ConsentRequest, TheUsersAnswerBecomesTheResult) {
  std::string data("S|Jane Doe (helpdesk)|8842|k7Qe2Lm9|apiuser|8fM2a1b9cQ==|1714557600\0", 62);
  const struct {
    std::intptr_t endCode;
    ConsentResult result;
  } cases[] = {
      {97, engb::remote::kConsentAccepted},
      {100, engb::remote::kConsentDeclined},
      {116, engb::remote::kConsentNoAnswer},
      {-1, engb::remote::kConsentNoAnswer},  // the dialog could not be shown
      {IDCANCEL, engb::remote::kConsentNoAnswer},
  };
  for (const auto& c : cases) {
    std::vector<RemoteAccessRequest> shown;
    // Taken before the call so that the arrival time can be checked between two inclusive bounds;
    // a second that ticks over meanwhile does no harm.
    const std::int64_t before = std::time(nullptr);
    const ConsentResult result = DecideConsent(Request(data), [&](const RemoteAccessRequest& r) {
      shown.push_back(r);
      return c.endCode;
    });
    EXPECT_EQ(result, c.result) << c.endCode;
    ASSERT_THAT(shown, SizeIs(1));
    EXPECT_EQ(shown[0].requesterName, L"Jane Doe (helpdesk)");
    EXPECT_GE(shown[0].arrival, before);
    EXPECT_LE(shown[0].arrival, std::time(nullptr));
  }
}

TEST(ConsentRequest, TheRequestersNameIsCutTo255Characters) {
  // A name the consent message could not hold whole would leave the message
  // empty; the prompt gets the first 255 characters.
  std::string data = "S|" + std::string(5000, 'n') + "|8842|k7Qe2Lm9" + std::string(1, '\0');
  const auto read = ReadRemoteAccessRequest(Request(data));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->requesterName, std::wstring(255, L'n'));
}

TEST(ConsentRequest, ARequestWithoutField3IsAnswered101WithoutAsking) {
  LogCapture log;
  // Length 12 cuts the second string right after its third bar, so field 3 is there but empty. The
  // first string has no third bar, and the last one is sent as null data.
  for (std::string data : {std::string("S|Jane Doe|8842", 15), std::string("S|Jane|8842|k7Qe", 12), std::string()}) {
    int asked = 0;
    // The comma expression counts the call and then accepts, so a question asked by mistake would
    // show in the result as well as in the count.
    EXPECT_EQ(DecideConsent(Request(data), [&](const RemoteAccessRequest&) { return ++asked, 97; }),
              engb::remote::kConsentUnusableRequest)
        << data;
    EXPECT_EQ(asked, 0);
  }
  EXPECT_THAT(log.Messages(engb::remote::kLogCreateRequestFailed), SizeIs(3));
}

TEST(ConsentRequest, TheAnswerIsTheRequestWithItsFirstByteReplaced) {
  std::string data("S|Jane Doe (helpdesk)|8842|k7Qe2Lm9\0", 35);
  const IpcMessage request = Request(data);
  for (const ConsentResult result : {engb::remote::kConsentAccepted, engb::remote::kConsentDeclined,
                                     engb::remote::kConsentNoAnswer, engb::remote::kConsentUnusableRequest}) {
    const auto answer = ConsentAnswerData(request, result);
    ASSERT_EQ(answer.size(), request.size);
    EXPECT_EQ(answer[0], result);
    EXPECT_EQ(std::string(answer.begin() + 1, answer.end()), data.substr(1));
  }
  EXPECT_EQ(data[0], 'S') << "the request itself is left as it was";
}

}  // namespace
}  // namespace engb::test
