// Hands one request to its handler by name: "auth" (the login handshake),
// "secured" (encrypted messages), anything else (internal commands). Names
// are compared without regard to case.
#pragma once

#include "bridge/channel/core/request_framing.h"

#include <winsock2.h>

#include <string_view>

class CHttpServer;

bool RouteRequest(CHttpServer& server, SOCKET socket, const engb::channel::RequestTarget& target,
                  std::string_view body);
