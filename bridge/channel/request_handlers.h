// The handlers behind the router: the login handshake on "/auth" and the
// encrypted messages on "/secured". Each answers on the request's own
// connection and returns whether it succeeded.
#pragma once

#include <winsock2.h>

#include <string>
#include <string_view>

class CHttpServer;

class CAuthRequest {
 public:
  // "login" or "logout"; a body that is not a JSON object, a missing "op" and
  // any other op get no answer.
  static bool ParseAuthRequest(SOCKET socket, std::string_view body, CHttpServer& server);
};

class CRequestHandler {
 public:
  // This device's agent identifier from the policy database; failures are
  // logged.
  static bool GetThisDevice(std::string* agentId);
};

// An envelope from Kiv: open it, dispatch the command, answer encrypted.
bool HandleSecuredRequest(SOCKET socket, std::string_view body, CHttpServer& server);
