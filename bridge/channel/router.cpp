#include "bridge/channel/router.h"

#include "bridge/channel/http_server.h"
#include "common/logging.h"

using engb::channel::RequestRoute;

bool RouteRequest(CHttpServer& server, SOCKET socket, const engb::channel::RequestTarget& target,
                  std::string_view body) {
  LogMessage("Kiv command = %s", target.name.c_str());
  switch (engb::channel::RouteOf(target.name)) {
    case RequestRoute::Auth:
    case RequestRoute::Secured:
    case RequestRoute::Internal:
      break;
  }
  return false;
}
