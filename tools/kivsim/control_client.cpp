/*
 * Turns parsed options into one HTTP request to the loopback control port and the outcome into an
 * exit code. The request is built completely before a client exists, so an unreadable file or
 * unusable command fails without touching the network. The same request is then repeated until an
 * HTTP response arrives or the waiting time is over.
 */
#include <httplib.h>

#include "tools/kivsim/control_client.h"

#include "tools/kivsim/console.h"
#include "tools/kivsim/core/control_api.h"
#include "tools/kivsim/core/plain_command.h"
#include "tools/kivsim/text_file.h"

#include <chrono>
#include <thread>

namespace engb::kivsim {

namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr char kJson[] = "application/json";
constexpr time_t kConnectTimeoutSeconds = 3;
// A login or a send waits for the service (the reply time-out of serve) and,
// at worst, for a login under way: far less than this.
constexpr time_t kReadTimeoutSeconds = 120;
constexpr auto kRetryPause = std::chrono::milliseconds(200);

struct Request {
  bool post = true;
  std::string path;
  std::string body;
};

// The request of a verb; nothing, with *error set, when its input cannot be
// read or built.
std::optional<Request> RequestFor(const Options& options, std::string* error) {
  switch (options.verb) {
    case Verb::Status:
      return Request{false, kControlStatus, {}};
    case Verb::Login:
      return Request{true, kControlLogin, LoginOptionsJson(options.login)};
    case Verb::Logout:
      return Request{true, kControlLogout, {}};
    case Verb::Quit:
      return Request{true, kControlQuit, {}};
    case Verb::ReloginMode:
      return Request{true, kControlReloginMode, ReloginModeJson(options.reloginOn)};
    case Verb::Replies: {
      const auto text = ReadTextFile(options.file);
      if (!text) {
        *error = "cannot read " + options.file;
        return std::nullopt;
      }
      // The table goes out unparsed: the server checks it, and a rejected table comes back as an
      // error response.
      return Request{true, kControlReplies, *text};
    }
    case Verb::Send: {
      std::optional<std::string> text;
      // Complete JSON wins over a command name with data, and the file is read only when neither
      // was given.
      if (options.json) {
        text = options.json;
      } else if (options.command) {
        text = PlainCommandText(*options.command, options.data.value_or(""), error);
        // PlainCommandText was handed error directly, so no message is set here.
        if (!text) return std::nullopt;
      } else {
        text = ReadTextFile(options.file);
        if (!text) {
          *error = "cannot read " + options.file;
          return std::nullopt;
        }
      }
      std::string path = kControlSend;
      // The server compares this parameter with "1" and then skips its command check.
      if (options.asIs) path += std::string("?") + kAsIsParameter + "=1";
      return Request{true, path, *text};
    }
    default:
      break;
  }
  *error = "not a client verb";
  return std::nullopt;
}

}  // namespace

int RunClient(const Options& options) {
  std::string error;
  const auto request = RequestFor(options, &error);
  if (!request) {
    PrintError("kivsim: " + error);
    return kExitFailed;
  }

  httplib::Client client(kLoopback, options.controlPort);
  client.set_connection_timeout(kConnectTimeoutSeconds, 0);
  client.set_read_timeout(kReadTimeoutSeconds, 0);
  // Fixed before the first try and tested after each failed one: 0 seconds means a single try,
  // while 1 second with immediate refusals means a try about every 200 ms until the second is
  // over. A try begun before the deadline can end after it, because connecting has its own
  // time-out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.waitSeconds);
  for (;;) {
    auto result = request->post ? client.Post(request->path.c_str(), request->body, kJson)
                                : client.Get(request->path.c_str());
    // The result is empty only when no HTTP response came. A response with any status ends the
    // loop, so a refused command is reported at once and not repeated.
    if (result) {
      if (result->status == 200) {
        PrintOut(result->body);
        return kExitOk;
      }
      PrintError("kivsim: " + ErrorMessage(result->body));
      return kExitFailed;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      PrintError("kivsim: no kivsim answers at " + std::string(kLoopback) + ":" +
                 std::to_string(options.controlPort) + " (" + httplib::to_string(result.error()) + ")");
      return kExitUnreachable;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace engb::kivsim
