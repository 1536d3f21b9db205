// Per-phase request timers, for measurement runs.
//
// A request is timed by a RequestTimer on the thread that serves it; inside
// it, a PhaseScope charges the time it encloses to its phase. Time is
// charged exclusively: a scope opened inside another pauses the outer one,
// so the phases of a request add up to its whole time. When the request
// ends, its phase times are added to the totals of its kind (the request's
// name), which Snapshot returns.
//
// The timers are off unless SetPhaseTimersEnabled(true) is called; then a
// scope costs one relaxed atomic load and a branch, and touches no clock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engb::phases {

// kOutside: calls into the outside libraries (reporting, authentication).
enum Phase : int { kDispatch, kLog, kCrypto, kSocket, kOutside, kPhaseCount };

// Column names, in Phase order.
inline constexpr std::array<const char*, kPhaseCount> kPhaseNames = {"dispatch", "log", "crypto", "socket", "outside"};

// Requests of more kinds than this share one "other" row, whatever names a
// peer sends.
inline constexpr std::size_t kMaxKinds = 16;
inline constexpr char kOtherKind[] = "other";
inline constexpr std::size_t kMaxKindChars = 32;

namespace detail {
extern std::atomic<bool> g_enabled;
}

inline bool PhaseTimersEnabled() { return detail::g_enabled.load(std::memory_order_relaxed); }
void SetPhaseTimersEnabled(bool enabled);

class PhaseScope {
 public:
  explicit PhaseScope(Phase phase) {
    if (PhaseTimersEnabled()) Enter(phase);
  }
  ~PhaseScope() {
    if (active_) Leave();
  }
  PhaseScope(const PhaseScope&) = delete;
  PhaseScope& operator=(const PhaseScope&) = delete;

 private:
  void Enter(Phase phase);
  void Leave();

  bool active_ = false;
  Phase previous_ = kDispatch;
};

// Times one request on this thread, in the dispatch phase unless a scope
// says otherwise. Nested request timers do nothing.
class RequestTimer {
 public:
  RequestTimer();
  ~RequestTimer();
  RequestTimer(const RequestTimer&) = delete;
  RequestTimer& operator=(const RequestTimer&) = delete;

  // The row the request is counted in; "unnamed" until set. Characters
  // other than letters, digits, '_', '-' and '.' become '_'.
  void SetKind(std::string_view kind);

 private:
  bool active_ = false;
  std::string kind_;
};

struct KindTotals {
  std::string kind;
  std::uint64_t requests = 0;
  std::array<std::uint64_t, kPhaseCount> nanoseconds{};
  std::array<std::uint64_t, kPhaseCount> entries{};  // scopes opened; the dispatch phase's own are not counted
};

// The totals so far, in the order the kinds were first seen.
std::vector<KindTotals> Snapshot();
void ResetTotals();

// CSV with a header line:
//   kind,requests,dispatch_us,log_us,crypto_us,socket_us,outside_us,
//   dispatch_calls,log_calls,crypto_calls,socket_calls,outside_calls
// with the means per request: microseconds in each phase, and scopes opened
// (log_calls is the log lines a request writes).
std::string FormatTotals(const std::vector<KindTotals>& totals);

}  // namespace engb::phases
