// The web-filter library stand-in: every request the tray hands over is
// journaled (the record as it arrived, with its bytes in hex), answered with
// the configured result and, for a request that waits, the configured reply
// bytes.
#include "common/core/hex_text.h"
#include "common/outside/corekit.h"
#include "common/outside/webfilter.h"
#include "common/win/text_convert.h"
#include "outside/support/journal.h"
#include "outside/support/journal_path.h"
#include "outside/support/standin_settings.h"
#include "outside/webfilter/settings.h"

#include <algorithm>
#include <vector>

extern "C" __declspec(dllexport) int __cdecl HandleIpcRequestFromWebFilterServer(HMODULE resources, HWND mainWindow,
                                                                                  PipelinkClient* client,
                                                                                  IpcMessage* message,
                                                                                  IpcMessage* reply) {
  const int result = static_cast<int>(standin::DwordSetting(webfilter::kResult, 1));
  const auto replyData = engb::BytesFromHex(engb::Utf8FromWide(standin::StringSetting(webfilter::kReplyData, L"")));
  std::vector<std::uint8_t> answer = replyData.value_or(std::vector<std::uint8_t>{});
  if (answer.size() > kPipelinkReplyCapacity) answer.resize(kPipelinkReplyCapacity);
  // The pipe library's reply record comes with its own buffer for the answer.
  if (reply != nullptr && reply->data != nullptr && message != nullptr && message->wait != 0) {
    reply->sessionId = message->sessionId;
    reply->id = message->id;
    reply->size = static_cast<std::uint16_t>(answer.size());
    std::copy(answer.begin(), answer.end(), static_cast<std::uint8_t*>(reply->data));
  }

  standin::JournalEntry entry("HandleIpcRequestFromWebFilterServer");
  entry.AddBool("resources", resources != nullptr)
      .Add("window", static_cast<long long>(reinterpret_cast<std::uintptr_t>(mainWindow)))
      .Add("client", client != nullptr ? static_cast<long long>(*client) : -1);
  if (message != nullptr) {
    entry.Add("session", static_cast<long long>(message->sessionId))
        .Add("id", static_cast<long long>(message->id))
        .Add("wait", static_cast<long long>(message->wait))
        .Add("size", static_cast<long long>(message->size));
    if (message->data != nullptr) {
      entry.Add("data", engb::HexFromBytes(message->data, message->size).c_str());
    } else {
      entry.Add("data", static_cast<const char*>(nullptr));
    }
  }
  entry.AddBool("reply", reply != nullptr).Add("result", result);
  entry.AppendTo(standin::JournalPath(webfilter::kJournal, L"webfilter.jsonl"));
  return result;
}
