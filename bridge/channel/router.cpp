/*
 * Picks the handler for a request by its name and returns that handler's success, which
 * DispatchRequest turns into 1 or 0.
 */
#include "bridge/channel/router.h"

#include "bridge/channel/channel_handlers.h"
#include "bridge/channel/http_server.h"
#include "bridge/channel/request_handlers.h"
#include "common/logging.h"

using engb::channel::RequestRoute;

bool RouteRequest(CHttpServer& server, SOCKET socket, const engb::channel::RequestTarget& target,
                  std::string_view body) {
  LogMessage("Kiv command = %s", target.name.c_str());
  switch (engb::channel::RouteOf(target.name)) {
    case RequestRoute::Auth:
      return CAuthRequest::ParseAuthRequest(socket, body, server);
    case RequestRoute::Secured:
      return HandleSecuredRequest(socket, body, server);
    case RequestRoute::Internal:
      break;
  }
  // Internal commands get the name and the query but not the body. With no handler registered the
  // request fails without an answer.
  const auto internal = GetChannelHandlers().internalRequest;
  return internal != nullptr && internal(socket, target.name, target.query, server);
}
