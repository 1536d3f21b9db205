/*
 * Handles the body of Kiv's auth request, which opens or ends a session on the channel.
 * ParseAuthRequest records the port Kiv names and branches on op. A login passes Kiv's public key
 * to the server's crypto, answers with the service's own key and the device identifier, and only
 * then starts the follow-up work. A logout is answered through the secured response path.
 */
#include "bridge/channel/request_handlers.h"

#include "bridge/channel/channel_handlers.h"
#include "bridge/channel/channel_state.h"
#include "bridge/channel/core/messages.h"
#include "bridge/channel/engine_events.h"
#include "bridge/channel/http_server.h"
#include "bridge/channel/secured_message.h"
#include "bridge/channel/send_response.h"
#include "bridge/service_messages.h"
#include "common/logging.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"

using namespace engb::channel;

namespace {

constexpr char kSuccess[] = "{\"success\": true}";

bool Login(SOCKET socket, const std::string& pubkey, CHttpServer& server) {
  std::string myKey;
  if (!server.crypto().Login(pubkey, &myKey)) {
    LogMessage("CRequestHandler::GetPublicKeyToSendToKiv failed");
    return false;
  }
  std::string agentId;
  if (!CRequestHandler::GetThisDevice(&agentId)) return false;
  const auto reply = FormatLoginReply(myKey, agentId);
  if (!reply) {
    LogMessage("CRequestHandler::Payload failed");
    return false;
  }
  if (!SendResponse(socket, reply->data(), reply->size())) {
    LogMessage("CRequestHandler::SendResponse failed");
    return false;
  }
  // Both follow-ups wait until the reply with the public key has gone out; a login that failed
  // earlier starts neither of them.
  if (auto afterLogin = GetChannelHandlers().afterLogin) afterLogin(server);
  PostToServiceWindow(engb::bridge::kMsgCheckVersion);
  return true;
}

}  // namespace

bool CRequestHandler::GetThisDevice(std::string* agentId) {
  CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
  CDevice device;
  if (!db.GetThisDevice(device)) {
    LogMessage("CRequestHandler::GetThisDevice failed");
    return false;
  }
  // Checked before the assignment below, since building a std::string from a null pointer is
  // undefined behaviour.
  if (device.GetDeviceUid() == nullptr) {
    LogMessage("CRequestHandler::GetThisDevice device_uid is null");
    return false;
  }
  *agentId = device.GetDeviceUid();
  return true;
}

bool CAuthRequest::ParseAuthRequest(SOCKET socket, std::string_view body, CHttpServer& server) {
  const auto request = ParseAuthBody(body);
  if (!request) {
    LogMessage("ParseAuthRequest failed");
    return false;
  }
  // Stored before op is looked at, so a body without op still updates the port. The mask keeps the
  // low 16 bits: 75643 becomes 10107.
  if (request->kivPort) SetKivPort(static_cast<std::uint16_t>(*request->kivPort & 0xFFFF));
  if (!request->op) {
    LogMessage("CAuthRequest::ParseAuthRequest (op not present)");
    LogMessage("ParseAuthRequest failed");
    return false;
  }
  LogMessage("Auth.op = %s", request->op->c_str());
  if (*request->op == "login") return Login(socket, request->pubkey, server);
  if (*request->op == "logout") {
    SendSecuredResponseAndLogOut(socket, &server.crypto(), kSuccess);
    return true;
  }
  // An unknown op returns false without any answer being sent from here.
  return false;
}
