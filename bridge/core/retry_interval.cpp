/*
 * Steps a stored delay geometrically, clamping it when it is read rather than when it grows.
 */
#include "bridge/core/retry_interval.h"

namespace engb::bridge {

int RetryInterval::Next() {
  if (seconds_ < kMinSeconds) seconds_ = kMinSeconds;
  if (seconds_ > kMaxSeconds) seconds_ = kMaxSeconds;
  const int delay = seconds_;
  // From 86400 this stores 216000, which current() then shows until the next call clamps it.
  seconds_ = static_cast<int>(seconds_ * 2.5);
  return delay;
}

}  // namespace engb::bridge
