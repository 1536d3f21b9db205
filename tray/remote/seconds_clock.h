// The remote-support dialogs' clock: the current time in seconds since 1970.
// The dialogs take it as a parameter, so that a test can run a countdown or
// show a duration without waiting for the seconds to pass.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

using SecondsClock = std::function<std::int64_t()>;

inline std::int64_t SystemSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }
