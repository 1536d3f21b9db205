#include "bridge/avcontrol/core/command_texts.h"
#include "bridge/avcontrol/management_commands.h"
#include "bridge/channel/http_server.h"
#include "bridge/channel/outgoing_client.h"
#include "common/logging.h"

using namespace engb::avcontrol;

bool UpdateProxyWith(CHttpServer& server, COutgoingClient& client) {
  LogMessage("UpdateProxy");
  ProxyTextInput input;
  const bool sent = client.Command(&server.crypto(), input.usable ? "set_proxy" : "reset_proxy", ProxyData(input));
  if (!sent) LogMessage("UpdateProxy failed");
  return sent;
}

bool UpdateProxy(CHttpServer& server) {
  COutgoingClient client;
  return UpdateProxyWith(server, client);
}
