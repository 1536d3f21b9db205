// Comparing protocol texts (header names, command names, content codings),
// which are ASCII and compare without regard to case.
#pragma once

#include <string_view>

namespace engb {

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace engb
