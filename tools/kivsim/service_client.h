// Kiv's requests to the service's loopback server at 127.0.0.1: one POST per
// call on a connection of its own. The service answers every request it
// accepts and leaves the ones it refuses unanswered with the connection
// open, so every wait for an answer is bounded by the reply time-out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engb::kivsim {

class ServiceClient {
 public:
  ServiceClient(std::uint16_t port, unsigned replyTimeoutMs) : port_(port), replyTimeoutMs_(replyTimeoutMs) {}

  // The body of the service's answer; nothing, with *error set, when there
  // is none (no connection, no answer in time, a status other than 200).
  std::optional<std::string> Post(const char* path, const std::string& body, std::string* error) const;

  std::uint16_t port() const { return port_; }
  unsigned replyTimeoutMs() const { return replyTimeoutMs_; }

 private:
  std::uint16_t port_;
  unsigned replyTimeoutMs_;
};

}  // namespace engb::kivsim
