// The remote-access consent request: the request text (a session
// descriptor whose field 1 names the requester), the one-byte results, the
// answer, and the countdown of the time the user has to answer.
//
// The answer is the request's own data, same size, with its first byte
// replaced by the result. Only an explicit "accept" consents: a request
// that is not answered in time, or a prompt that ends any other way, is
// answered kConsentNoAnswer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engb::remote {

enum ConsentResult : std::uint8_t {
  kConsentAccepted = 97,
  kConsentDeclined = 100,
  kConsentUnusableRequest = 101,
  kConsentNoAnswer = 116,
};

// The request text: the data up to its first NUL (or all of it).
std::string_view ConsentRequestText(const void* data, std::size_t size);

// The requester's display name (narrow, ANSI code page) of a usable request;
// nothing when the request has no field 3.
std::optional<std::string> ConsentRequesterName(std::string_view requestText);

// The result for the end code of the consent prompt: accepted and declined
// as they are, anything else (time limit reached, a prompt that could not be
// shown or ended otherwise) kConsentNoAnswer.
ConsentResult ConsentResultOfPrompt(std::intptr_t endCode);

// The answer's data (message 50): the request's bytes, same size, with the
// first one replaced by the result. Empty for a request without data.
std::vector<std::uint8_t> ConsentAnswer(const void* data, std::size_t size, std::uint8_t result);

// The time the user has to answer, from the arrival of the request.
class ConsentCountdown {
 public:
  // A negative time limit counts as 0.
  ConsentCountdown(std::int64_t arrival, std::int32_t limitSeconds)
      : arrival_(arrival), limit_(limitSeconds < 0 ? 0 : limitSeconds) {}

  std::int32_t limit() const { return limit_; }
  // Seconds left, never below 0.
  std::uint64_t Remaining(std::int64_t now) const;
  // True once more than the time limit has passed since the arrival.
  bool Expired(std::int64_t now) const { return now - arrival_ > limit_; }

 private:
  std::int64_t arrival_;
  std::int32_t limit_;
};

}  // namespace engb::remote
