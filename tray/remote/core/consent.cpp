/*
 * Turns raw request bytes into text and a requester name, maps the prompt's end code to a result
 * byte, and builds the reply.
 */
#include "tray/remote/core/consent.h"

#include "tray/remote/core/session_descriptor.h"

#include <cstring>

namespace engb::remote {

std::string_view ConsentRequestText(const void* data, std::size_t size) {
  if (data == nullptr) return {};
  const char* text = static_cast<const char*>(data);
  // The search stops at size, so data without a NUL is never read past its end.
  const void* end = std::memchr(text, '\0', size);
  return {text, end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - text)};
}

std::optional<std::string> ConsentRequesterName(std::string_view requestText) {
  const SessionDescriptor descriptor(requestText);
  if (!descriptor.Usable()) return std::nullopt;
  return *descriptor.Field(kFieldName);
}

ConsentResult ConsentResultOfPrompt(std::intptr_t endCode) {
  // Compared at full width: a code of 353 gives no answer, although its low byte is 97.
  switch (endCode) {
    case kConsentAccepted: return kConsentAccepted;
    case kConsentDeclined: return kConsentDeclined;
    default: return kConsentNoAnswer;
  }
}

std::vector<std::uint8_t> ConsentAnswer(const void* data, std::size_t size, std::uint8_t result) {
  if (data == nullptr || size == 0) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::vector<std::uint8_t> answer(bytes, bytes + size);
  answer[0] = result;
  return answer;
}

std::uint64_t ConsentCountdown::Remaining(std::int64_t now) const {
  // With arrival 100 and limit 30, 5 seconds are left at 125 and 0 at 130; Expired turns true at
  // 131.
  const std::int64_t left = arrival_ + limit_ - now;
  return left > 0 ? static_cast<std::uint64_t>(left) : 0;
}

}  // namespace engb::remote
