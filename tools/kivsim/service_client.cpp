/*
 * Makes a fresh client for each POST, so calls share no connection, and reports a missing answer
 * and an unwanted status as separate errors.
 */
#include <httplib.h>

#include "tools/kivsim/service_client.h"

namespace engb::kivsim {

namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr time_t kConnectTimeoutSeconds = 3;

}  // namespace

std::optional<std::string> ServiceClient::Post(const char* path, const std::string& body, std::string* error) const {
  httplib::Client client(kLoopback, port_);
  client.set_connection_timeout(kConnectTimeoutSeconds, 0);
  // httplib takes seconds and microseconds: a replyTimeoutMs_ of 2500 becomes 2 and 500 * 1000 =
  // 500000.
  client.set_read_timeout(static_cast<time_t>(replyTimeoutMs_ / 1000), static_cast<time_t>(replyTimeoutMs_ % 1000) * 1000);
  client.set_write_timeout(kConnectTimeoutSeconds, 0);
  const auto result = client.Post(path, body, "application/json");
  // False when no response was obtained, so there is no status or body to read.
  if (!result) {
    *error = "no answer from the service at " + std::string(kLoopback) + ":" + std::to_string(port_) + " (" +
             httplib::to_string(result.error()) + ")";
    return std::nullopt;
  }
  if (result->status != 200) {
    *error = "the service answered with status " + std::to_string(result->status);
    return std::nullopt;
  }
  return result->body;
}

}  // namespace engb::kivsim
