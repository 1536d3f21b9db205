/*
 * Ends the process when one test runs past a time limit. A test listener notes the running test's
 * name and start time in a shared, locked record, and a detached thread looks at that record once
 * a second. When the limit is reached, the thread prints the test's name and terminates the
 * process with exit code 3. The thread starts with the first test, so a program that runs none has
 * no watcher.
 */
#include "tests/support/hang_watchdog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace engb::test {
namespace {

constexpr unsigned long kDefaultLimitSeconds = 300;

unsigned long LimitSeconds() {
  const char* text = std::getenv("ENGB_TEST_HANG_SECONDS");
  // Text without leading digits parses as 0, which switches the watchdog off just as an explicit 0
  // does.
  return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : kDefaultLimitSeconds;
}

// What the watching thread reads. Never freed: the thread runs until the
// process ends, past the destruction of the test framework and its
// listeners.
struct Watched {
  explicit Watched(unsigned long limitSeconds) : limitMs(limitSeconds * 1000ull) {}
  const unsigned long long limitMs;
  std::mutex lock;
  std::string current;  // the running test, empty between tests
  ULONGLONG started = 0;
  bool watching = false;
};

void Watch(Watched* watched) {
  for (;;) {
    ::Sleep(1000);
    std::lock_guard<std::mutex> guard(watched->lock);
    // An empty name means that no test is running, so time spent between tests never counts. With
    // the default limit, a test is ended once 300 * 1000 = 300000 ms have passed.
    if (watched->current.empty() || ::GetTickCount64() - watched->started < watched->limitMs) continue;
    std::fprintf(stderr, "\n[  HUNG    ] %s has run for %llu s; the test program ends here\n",
                 watched->current.c_str(), watched->limitMs / 1000);
    // TerminateProcess skips the C runtime's exit handling, so buffered output would be lost
    // without these flushes.
    std::fflush(stderr);
    std::fflush(stdout);
    ::TerminateProcess(::GetCurrentProcess(), 3);
  }
}

class HangWatchdog : public testing::EmptyTestEventListener {
 public:
  explicit HangWatchdog(Watched* watched) : watched_(watched) {}

  void OnTestStart(const testing::TestInfo& test) override {
    std::lock_guard<std::mutex> guard(watched_->lock);
    watched_->current = std::string(test.test_suite_name()) + "." + test.name();
    watched_->started = ::GetTickCount64();
    if (!watched_->watching) {
      watched_->watching = true;
      std::thread(Watch, watched_).detach();
    }
  }

  void OnTestEnd(const testing::TestInfo&) override {
    std::lock_guard<std::mutex> guard(watched_->lock);
    watched_->current.clear();
  }

 private:
  Watched* const watched_;
};

}  // namespace

void InstallHangWatchdog() {
  static const bool installed = [] {
    const unsigned long limit = LimitSeconds();
    // The listener list takes ownership of the appended listener and deletes it; the Watched
    // record is left allocated for the thread.
    if (limit != 0) testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(new Watched(limit)));
    return true;
  }();
  (void)installed;
}

}  // namespace engb::test
