// Process-wide state of the engine channel that outlives any one server:
// Kiv's loopback port, set by its login and read by the outgoing client, and
// the two locks shared with the event handlers and the service window's
// timers (the reported feature-state map and the restart-alert text).
#pragma once

#include <cstdint>
#include <mutex>

namespace engb::channel {

inline constexpr std::uint16_t kDefaultKivPort = 10107;
inline constexpr std::uint16_t kServerPort = 14107;

std::uint16_t KivPort();
void SetKivPort(std::uint16_t port);

std::mutex& FeatureMapLock();
std::mutex& RestartTextLock();

}  // namespace engb::channel
