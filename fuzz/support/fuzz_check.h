// What the harnesses check beyond "no crash". A failed check prints the
// condition and where it is, then aborts: libFuzzer reports the abort as a
// finding and saves the input that caused it.
#pragma once

namespace engb::fuzz {

[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

}  // namespace engb::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::engb::fuzz::CheckFailed(#condition, __FILE__, __LINE__))
