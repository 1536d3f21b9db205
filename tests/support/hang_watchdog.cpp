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
  return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : kDefaultLimitSeconds;
}

class HangWatchdog : public testing::EmptyTestEventListener {
 public:
  explicit HangWatchdog(unsigned long limitSeconds) : limitMs_(limitSeconds * 1000ull) {}

  void OnTestStart(const testing::TestInfo& test) override {
    std::lock_guard<std::mutex> guard(lock_);
    current_ = std::string(test.test_suite_name()) + "." + test.name();
    started_ = ::GetTickCount64();
    if (!watching_) {
      watching_ = true;
      std::thread([this] { Watch(); }).detach();  // ends with the process
    }
  }

  void OnTestEnd(const testing::TestInfo&) override {
    std::lock_guard<std::mutex> guard(lock_);
    current_.clear();
  }

 private:
  void Watch() {
    for (;;) {
      ::Sleep(1000);
      std::lock_guard<std::mutex> guard(lock_);
      if (current_.empty() || ::GetTickCount64() - started_ < limitMs_) continue;
      std::fprintf(stderr, "\n[  HUNG    ] %s has run for %llu s; the test program ends here\n", current_.c_str(),
                   static_cast<unsigned long long>(limitMs_ / 1000));
      std::fflush(stderr);
      std::fflush(stdout);
      ::TerminateProcess(::GetCurrentProcess(), 3);
    }
  }

  const unsigned long long limitMs_;
  std::mutex lock_;
  std::string current_;
  ULONGLONG started_ = 0;
  bool watching_ = false;
};

}  // namespace

void InstallHangWatchdog() {
  static const bool installed = [] {
    const unsigned long limit = LimitSeconds();
    if (limit != 0) testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(limit));
    return true;
  }();
  (void)installed;
}

}  // namespace engb::test
