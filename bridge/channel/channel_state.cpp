/*
 * Holds Kiv's port in an atomic, which needs no lock, and creates each shared mutex on first use
 * as a function-local static.
 */
#include "bridge/channel/channel_state.h"

#include <atomic>

namespace engb::channel {

namespace {
std::atomic<std::uint16_t> g_kivPort{kDefaultKivPort};
}

std::uint16_t KivPort() { return g_kivPort.load(); }
void SetKivPort(std::uint16_t port) { g_kivPort.store(port); }

std::mutex& FeatureMapLock() {
  static std::mutex lock;
  return lock;
}

std::mutex& RestartTextLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace engb::channel
