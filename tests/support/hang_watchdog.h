// Ends a test program whose current test has run far longer than any test
// should: the name of the test is printed first, so that the output of a
// run that hangs ends with what hung instead of being cut off by the test
// runner's time-out. The limit is ENGB_TEST_HANG_SECONDS, 300 by default;
// 0 switches the watchdog off.
#pragma once

namespace engb::test {

// Adds the watchdog to the test program's listeners (once).
void InstallHangWatchdog();

}  // namespace engb::test
