// Consent requests put to the user one at a time: a request that arrives
// while an earlier one's dialog shows (its modal loop dispatches the next
// pipe message) waits for its own turn, and every request gets its answer.
#include "tray/remote/consent_requests.h"

#include "tray/ipc_ids.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engb::test {
namespace {

using engb::remote::ConsentResult;
using ::testing::ElementsAre;

IpcMessage Request(std::string& data) {
  return IpcMessage{1, engb::tray::ID_REMOTE_IT_USER_CONSENT_REQUEST, 0, static_cast<std::uint16_t>(data.size()),
                    data.empty() ? nullptr : data.data()};
}

std::string Answer(const IpcMessage& answered, ConsentResult result) {
  const auto* bytes = static_cast<const char*>(answered.data);
  std::string text(bytes, bytes + answered.size);
  text[0] = static_cast<char>(result);
  return text;
}

TEST(ConsentRequests, ARequestArrivingDuringAnotherOnesDialogWaitsForItsTurn) {
  std::vector<std::string> events;
  CConsentRequests* requests = nullptr;
  std::string second("S|Second technician|8843|k7\0", 28);
  std::string third("S|Third technician|8844|k7\0", 27);
  std::string unusable("S|No key part|8845\0", 19);

  CConsentRequests handler(
      [&](const RemoteAccessRequest& shown) {
        const std::string name(shown.requesterName.begin(), shown.requesterName.end());
        events.push_back("ask " + name);
        if (name == "First technician") {
          // While the first dialog shows, three more requests arrive; the
          // pipe layer frees each one's buffer once it is handled.
          for (std::string* data : {&second, &unusable, &third}) {
            std::string copy = *data;
            requests->Handle(Request(copy));
            copy.assign(copy.size(), 'x');
          }
          events.push_back("first answered");
          return std::intptr_t{engb::remote::kConsentAccepted};
        }
        return std::intptr_t{engb::remote::kConsentDeclined};
      },
      [&](const IpcMessage& answered, ConsentResult result) { events.push_back("answer " + Answer(answered, result)); });
  requests = &handler;

  std::string first("S|First technician|8842|k7\0", 27);
  handler.Handle(Request(first));

  EXPECT_THAT(events, ElementsAre("ask First technician", "first answered",
                                  "answer a|First technician|8842|k7" + std::string(1, '\0'),
                                  "ask Second technician", "answer d|Second technician|8843|k7" + std::string(1, '\0'),
                                  "answer e|No key part|8845" + std::string(1, '\0'),
                                  "ask Third technician", "answer d|Third technician|8844|k7" + std::string(1, '\0')));

  // The handler is free again: the next request is asked at once.
  events.clear();
  handler.Handle(Request(second));
  EXPECT_THAT(events, ElementsAre("ask Second technician", "answer d|Second technician|8843|k7" + std::string(1, '\0')));
}

}  // namespace
}  // namespace engb::test
