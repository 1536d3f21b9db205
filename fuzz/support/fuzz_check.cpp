/*
 * Reports a failed check on stderr, flushing before the abort because abort need not write out
 * buffered text.
 */
#include "fuzz/support/fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace engb::fuzz {

void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "==fuzz check failed: %s (%s:%d)\n", condition, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace engb::fuzz
