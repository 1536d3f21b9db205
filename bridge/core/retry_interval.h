// A growing retry delay: each Next() gives the current delay, clamped to
// [8 s, 1 day], and grows the next one by 2.5 (truncated): 8, 20, 50, 125,
// 312, 780 ... 86,400 seconds. Success does not reset it.
#pragma once

namespace engb::bridge {

class RetryInterval {
 public:
  static constexpr int kMinSeconds = 8;
  static constexpr int kMaxSeconds = 86400;

  int Next();
  int current() const { return seconds_; }

 private:
  int seconds_ = kMinSeconds;
};

}  // namespace engb::bridge
