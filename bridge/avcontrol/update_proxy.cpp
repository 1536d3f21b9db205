// UpdateProxy: tells Kiv the proxy that the machine-wide proxy record says is
// in use (credentials from the policy, only for a proxy the policy names), or
// that there is none.
#include "bridge/avcontrol/core/command_texts.h"
#include "bridge/avcontrol/management_commands.h"
#include "bridge/channel/http_server.h"
#include "bridge/channel/outgoing_client.h"
#include "common/logging.h"
#include "common/policy_proxy.h"
#include "common/proxy_config.h"

using namespace engb::avcontrol;

bool UpdateProxyWith(CHttpServer& server, COutgoingClient& client) {
  LogMessage("UpdateProxy");
  ProxyTextInput input;
  engb::proxy::ProxyRecord record;
  if (ProcessProxyConfig().GetUsableProxy(&record)) {
    input.usable = true;
    input.host = std::string(engb::proxy::HostText(record));
    input.port = record.port;
    input.proxyType = record.proxyType;
    input.authorizationType = record.authorizationType;
    input.source = record.source;
    if (record.source == 1) {
      const engb::ProxyCredentials credentials = engb::ReadPolicyProxyCredentials();
      input.user = credentials.user;
      input.password = credentials.password;
    }
  }
  const bool sent = client.Command(&server.crypto(), input.usable ? "set_proxy" : "reset_proxy", ProxyData(input));
  if (!sent) LogMessage("UpdateProxy failed");
  return sent;
}

bool UpdateProxy(CHttpServer& server) {
  COutgoingClient client(server.stopping());
  return UpdateProxyWith(server, client);
}
