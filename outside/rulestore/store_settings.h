// The library's settings as they apply: the registry value under the product
// key, or its default when the value is absent or empty (settings.h).
#pragma once

#include <string>

namespace rulestore {

std::string ConfiguredAccessCode();
std::wstring DatabasePath();

}  // namespace rulestore
