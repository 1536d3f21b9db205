// The consent request of the remote-support service (pipe message 49) on
// the tray's side: reading the request, deciding the result with the
// user's prompt, and the answer's data for message 50. Sending the answer
// is the pipe layer's.
#pragma once

#include "common/outside/pipelink.h"
#include "tray/remote/core/consent.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the consent prompt shows: who asks (the display name, cut to
// kMaxNameChars), and when the request arrived (seconds since 1970; the
// countdown runs from there).
struct RemoteAccessRequest {
  std::wstring requesterName;
  std::int64_t arrival = 0;
};

// The request of message 49, or nothing (logged "Create RemoteAccessRequest
// failed") when its text has no field 3.
std::optional<RemoteAccessRequest> ReadRemoteAccessRequest(const IpcMessage& request);

// The prompt: shows the request to the user and returns its end code.
using ConsentPromptFn = std::function<std::intptr_t(const RemoteAccessRequest&)>;

// The result for message 49: kConsentUnusableRequest without prompting for
// an unusable request; otherwise the prompt's end code as a result, where
// anything but accepted or declined counts as kConsentNoAnswer.
engb::remote::ConsentResult DecideConsent(const IpcMessage& request, const ConsentPromptFn& prompt);

// The data of message 50: the request's data with its first byte replaced.
std::vector<std::uint8_t> ConsentAnswerData(const IpcMessage& request, engb::remote::ConsentResult result);
