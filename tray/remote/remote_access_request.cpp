/*
 * Turns a consent message into a result: the requester's name is read, the prompt is called and
 * its end code is mapped. The answer's data is built separately from the same message.
 */
#include "tray/remote/remote_access_request.h"

#include "common/logging.h"
#include "common/win/text_convert.h"
#include "tray/remote/core/remote_texts.h"
#include "tray/remote/core/session_descriptor.h"

#include <ctime>

using namespace engb::remote;

std::optional<RemoteAccessRequest> ReadRemoteAccessRequest(const IpcMessage& request) {
  const auto name = ConsentRequesterName(ConsentRequestText(request.data, request.size));
  if (!name) {
    LogMessage("%s", kLogCreateRequestFailed);
    return std::nullopt;
  }
  // Cut after the conversion, so the limit counts wide characters and not bytes of the ANSI text.
  return RemoteAccessRequest{engb::WideFromAnsi(*name).substr(0, kMaxNameChars),
                             static_cast<std::int64_t>(std::time(nullptr))};
}

ConsentResult DecideConsent(const IpcMessage& request, const ConsentPromptFn& prompt) {
  const auto read = ReadRemoteAccessRequest(request);
  if (!read) return kConsentUnusableRequest;
  // An empty prompt gives -1, the code of a dialog that could not be shown, and so counts as no
  // answer.
  return ConsentResultOfPrompt(prompt ? prompt(*read) : -1);
}

std::vector<std::uint8_t> ConsentAnswerData(const IpcMessage& request, ConsentResult result) {
  return ConsentAnswer(request.data, request.size, result);
}
