// The handlers that the alerting and management code registers with the
// channel at service start: the alert handling of four event kinds, the
// check after each login, and the internal-command requests. Unset handlers
// are skipped (an unhandled internal request gets no answer).
#pragma once

#include <winsock2.h>

#include <string>

class CCommandFromKiv;
class CHttpServer;

struct ChannelHandlers {
  void (*threatDetected)(const CCommandFromKiv& command, CHttpServer& server) = nullptr;
  void (*restartShutdownRequest)(const CCommandFromKiv& command, CHttpServer& server) = nullptr;
  // True when the event carried what they store; only then does the state
  // refresh (and, for definitions, the acknowledgement) follow.
  bool (*lastUpdateTime)(const CCommandFromKiv& command, CHttpServer& server) = nullptr;
  bool (*vpsUpdated)(const CCommandFromKiv& command, CHttpServer& server) = nullptr;
  void (*afterLogin)(CHttpServer& server) = nullptr;
  bool (*internalRequest)(SOCKET socket, const std::string& name, const std::string& query,
                          CHttpServer& server) = nullptr;
};

void SetChannelHandlers(const ChannelHandlers& handlers);
ChannelHandlers GetChannelHandlers();
