/*
 * Turns two command-line arguments into one HTTP GET to the service's port on localhost and logs
 * the outcome. The log path is set before the first message is written. The URL carries only host
 * and port, while the path with the key goes separately to Get.
 */
#include "bridge/internal_request_client.h"

#include "bridge/channel/channel_state.h"
#include "common/core/narrow_text.h"
#include "common/http/http_request.h"
#include "common/logging.h"
#include "common/outside/corekit.h"

#include <winsock2.h>

#include <atomic>
#include <cstdio>

namespace {
// Limits the whole path, not just the arguments: command PING with key abc gives "/PING?key=abc",
// 13 characters.
constexpr size_t kMaxPathChars = 255;
}

int ProcessInternalRequest(int argc, wchar_t** argv) {
  WSADATA wsa{};
  const bool winsock = ::WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  if (winsock && wsa.wVersion != MAKEWORD(2, 2)) ::WSACleanup();
  const std::wstring installLog = CFilePaths::GetInstallLogFilePath();
  SetLogFilePath(installLog.c_str());
  LogMessage("Processing request for help...");

  int result = 1;
  {
    // HttpRequest is given a pointer to this flag, so it is declared first and outlives the
    // request.
    std::atomic<bool> abort{false};
    HttpRequest request(&abort);
    char url[128];
    // argv[1] is the action letter, so the command is argv[2] and the key argv[3]. With fewer
    // arguments no request is made and the result stays 1.
    if (argc >= 4) {
      // "/%S?key=%S": the arguments converted as the C runtime's %S does.
      const std::string path = "/" + engb::NarrowText(argv[2]) + "?key=" + engb::NarrowText(argv[3]);
      if (std::snprintf(url, sizeof url, "http://localhost:%d", static_cast<int>(engb::channel::kServerPort)) < 1) {
        LogMessage("CConnectToSelf::Url formation failed");
      } else if (path.size() > kMaxPathChars) {
        LogMessage("CConnectToSelf::Request path longer than %d characters", static_cast<int>(kMaxPathChars));
      } else if (!request.Connection().OpenConnection(url)) {
        LogMessage("CConnectToSelf::OpenConnection() failed");
      } else if (SUCCEEDED(request.Get(path.c_str()))) {
        if (request.ResponseLength() > 0) {
          LogMessage("CConnectToSelf::Exchange(%s)", request.Response());
        } else {
          LogMessage("CConnectToSelf::Exchange(no reply)");
        }
        result = 0;
      }
    }
    LogMessage("ProcessInternalRequest returned %d", result);
    request.Connection().Close();
  }
  return result;
}
