/*
 * Opens a message from Kiv, acts on the command by its name and answers encrypted on the same
 * connection. A message that cannot be opened and a command with an unknown name get no answer and
 * return false.
 */
#include "bridge/channel/request_handlers.h"

#include "bridge/channel/engine_events.h"
#include "bridge/channel/http_server.h"
#include "bridge/channel/secured_message.h"
#include "bridge/service_messages.h"
#include "common/logging.h"

namespace {

constexpr char kSuccess[] = "{\"success\": true}";
constexpr wchar_t kFarewellEvent[] = L"Global\\AV_UNINSTALL_FAREWELL_EVENT_NAME";

}  // namespace

bool HandleSecuredRequest(SOCKET socket, std::string_view body, CHttpServer& server) {
  CSecuredCommandFromKiv command;
  // The body is a view without a terminator, while the parser takes a null-terminated string.
  const std::string text(body);
  if (!command.ParseSecuredCommand(text.c_str(), &server.crypto())) return false;
  LogMessage("Kiv internal command = %s; data = %s", command.command().c_str(), command.raw().c_str());

  CCryptoBinding* binding = &server.crypto();
  const std::string& name = command.command();
  if (name == "event") {
    // The reply confirms receipt; it does not carry the outcome of the dispatch.
    DispatchEngineEvent(command, server);
    return SendSecuredResponse(socket, binding, kSuccess);
  }
  if (name == "status") {
    PostToServiceWindow(engb::bridge::kMsgStateRefresh);
    return SendSecuredResponse(socket, binding, kSuccess);
  }
  if (name == "farewell") {
    // The reply goes out before the event is signalled, so whoever waits on the event cannot act
    // ahead of the answer. The signal is given even if the send failed.
    const bool sent = SendSecuredResponse(socket, binding, kSuccess);
    SignalNamedEvent(kFarewellEvent);
    return sent;
  }
  if (name == "registered") {
    const bool sent = SendSecuredResponse(socket, binding, kSuccess);
    PostToServiceWindow(engb::bridge::kMsgAssignSettings);
    return sent;
  }
  return false;
}
