// Kiv's reply to "get_update_info" as Kiv writes it: compact JSON,
// {"success":true,"data":{"update_info":{...}}}, the keys in Kiv's order.
// kivsim's built-in reply, the service tests' Kiv and the fuzz harness of
// the service's reader all write it here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engb::kivsim {

struct UpdateInfoFields {
  std::optional<std::uint64_t> streamingUpdatesLatest;  // the key is left out when absent
  std::uint64_t vpsDateCurrent = 0;
  std::string programBuildCurrent;
  std::string programVersionCurrent;
  std::uint64_t programVersionCurrentDate = 0;
  bool streamingUpdatesStatus = false;
  std::string vpsVersionCurrent;  // UTF-8
};

// The whole reply text; the texts go in with their full length (escaped).
std::string UpdateInfoReply(const UpdateInfoFields& fields);

}  // namespace engb::kivsim
