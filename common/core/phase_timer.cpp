/*
 * Measures how the time of requests divides over phases and sums it by kind of request. A
 * RequestTimer starts the thread's record in kDispatch, PhaseScope switches the current phase and
 * later restores it, and the timer's destructor adds the record to the shared totals. Each switch
 * charges the elapsed time to the phase being left, so phases never overlap and nested time counts
 * for the inner phase only. The record is thread-local, so only the totals need a lock.
 */
#include "common/core/phase_timer.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <mutex>

namespace engb::phases {

namespace detail {
std::atomic<bool> g_enabled{false};
}

namespace {

using Clock = std::chrono::steady_clock;

// The request this thread is serving. Plain data, so that every thread gets
// it without a constructor.
struct ThreadRequest {
  bool timing;
  Phase current;
  Clock::rep since;
  std::uint64_t nanoseconds[kPhaseCount];
  std::uint64_t entries[kPhaseCount];
};

thread_local ThreadRequest t_request{};

Clock::rep Now() { return Clock::now().time_since_epoch().count(); }

// Charges the time since the last switch to the current phase.
Clock::rep ChargeCurrent() {
  const Clock::rep now = Now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::duration(now - t_request.since));
  t_request.nanoseconds[t_request.current] += static_cast<std::uint64_t>(elapsed.count());
  t_request.since = now;
  return now;
}

struct Totals {
  std::mutex lock;
  std::vector<KindTotals> kinds;
};

Totals& GlobalTotals() {
  static Totals totals;
  return totals;
}

}  // namespace

void SetPhaseTimersEnabled(bool enabled) { detail::g_enabled.store(enabled, std::memory_order_relaxed); }

// Does nothing on a thread without a running request. The charge must come before the switch: if
// kDispatch has run for 5 microseconds, those go to kDispatch and only later time goes to the new
// phase.
void PhaseScope::Enter(Phase phase) {
  if (!t_request.timing) return;
  ChargeCurrent();
  previous_ = t_request.current;
  t_request.current = phase;
  t_request.entries[phase] += 1;
  active_ = true;
}

// Scopes must end in reverse order of entry and on the same thread, since previous_ holds just the
// phase this one interrupted.
void PhaseScope::Leave() {
  ChargeCurrent();
  t_request.current = previous_;
}

RequestTimer::RequestTimer() {
  // A timer created while another runs on this thread stays inactive, so the request is counted
  // once, by the outer timer. The switch is read only here; turning it off does not stop a request
  // already being timed.
  if (!PhaseTimersEnabled() || t_request.timing) return;
  t_request = ThreadRequest{};
  t_request.timing = true;
  t_request.current = kDispatch;
  t_request.since = Now();
  active_ = true;
}

void RequestTimer::SetKind(std::string_view kind) {
  if (!active_) return;
  // The name comes from a peer: it is shortened and kept to characters that
  // cannot break a CSV line.
  kind_.assign(kind.substr(0, kMaxKindChars));
  for (char& c : kind_) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || c == '.';
    if (!plain) c = '_';
  }
}

RequestTimer::~RequestTimer() {
  if (!active_) return;
  // The last charge is made before the lock is taken, so waiting for other threads does not count
  // as request time.
  ChargeCurrent();
  t_request.timing = false;
  const std::string_view kind = kind_.empty() ? std::string_view("unnamed") : std::string_view(kind_);
  Totals& totals = GlobalTotals();
  std::lock_guard<std::mutex> guard(totals.lock);
  const auto rowOf = [&totals](std::string_view name) -> KindTotals* {
    for (auto& known : totals.kinds)
      if (known.kind == name) return &known;
    return nullptr;
  };
  // One row is held back for the shared kind: once kMaxKinds - 1 rows exist, a new name is counted
  // under kOtherKind, and the table never grows past kMaxKinds however many names arrive.
  KindTotals* row = rowOf(kind);
  if (row == nullptr) {
    // A new kind while the table is full goes to the shared row.
    const std::string_view name = totals.kinds.size() + 1 >= kMaxKinds ? std::string_view(kOtherKind) : kind;
    row = rowOf(name);
    if (row == nullptr) row = &totals.kinds.emplace_back(KindTotals{std::string(name), 0, {}, {}});
  }
  row->requests += 1;
  for (int phase = 0; phase < kPhaseCount; ++phase) {
    row->nanoseconds[phase] += t_request.nanoseconds[phase];
    row->entries[phase] += t_request.entries[phase];
  }
}

std::vector<KindTotals> Snapshot() {
  Totals& totals = GlobalTotals();
  std::lock_guard<std::mutex> guard(totals.lock);
  // The copy is made under the lock, so the caller can format it while requests go on adding to
  // the totals.
  return totals.kinds;
}

void ResetTotals() {
  Totals& totals = GlobalTotals();
  std::lock_guard<std::mutex> guard(totals.lock);
  totals.kinds.clear();
}

// Writes one heading line and one line per kind, with times and entry counts as means per request.
std::string FormatTotals(const std::vector<KindTotals>& totals) {
  std::string text = "kind,requests";
  for (const char* name : kPhaseNames) text += std::string(",") + name + "_us";
  for (const char* name : kPhaseNames) text += std::string(",") + name + "_calls";
  text += "\n";
  for (const auto& row : totals) {
    text += row.kind;
    char number[48];
    std::snprintf(number, sizeof number, ",%" PRIu64, row.requests);
    text += number;
    const auto mean = [&row](std::uint64_t sum) {
      return row.requests == 0 ? 0.0 : static_cast<double>(sum) / row.requests;
    };
    for (const std::uint64_t nanoseconds : row.nanoseconds) {
      // Sums are in nanoseconds and the column in microseconds: 3000000 over 2 requests is written
      // as 1500.0.
      std::snprintf(number, sizeof number, ",%.1f", mean(nanoseconds) / 1000.0);
      text += number;
    }
    for (const std::uint64_t entries : row.entries) {
      std::snprintf(number, sizeof number, ",%.2f", mean(entries));
      text += number;
    }
    text += "\n";
  }
  return text;
}

}  // namespace engb::phases
