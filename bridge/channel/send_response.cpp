#include "bridge/channel/send_response.h"

#include "bridge/channel/core/http_response.h"
#include "common/core/phase_timer.h"

#include <climits>
#include <string>

namespace {

// Sends every byte, continuing where each send stopped.
bool SendAll(SOCKET socket, const char* data, std::size_t length) {
  const engb::phases::PhaseScope timed(engb::phases::kSocket);
  std::size_t sent = 0;
  while (sent < length) {
    const std::size_t chunk = length - sent < static_cast<std::size_t>(INT_MAX) ? length - sent : INT_MAX;
    const int n = ::send(socket, data + sent, static_cast<int>(chunk), 0);
    if (n == SOCKET_ERROR) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}


}  // namespace

bool SendResponse(SOCKET socket, const char* body, std::size_t length) {
  if (body == nullptr) length = 0;
  using namespace engb::channel;
  // One send for the whole response: separate small pieces would wait for
  // the peer's delayed acknowledgement (Nagle), some 40 ms each.
  std::string response = StatusLine() + ContentTypeLine() + ContentLengthLine(length);
  response.append(body != nullptr ? body : "", length);
  return SendAll(socket, response.data(), response.size());
}
