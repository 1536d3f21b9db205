// Secrets that the product must read back (the proxy password) are kept
// sealed to this machine with DPAPI's machine scope: every process on the
// machine can open them, a copy of the database elsewhere cannot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rulestore {

bool SealSecret(std::string_view clear, std::vector<unsigned char>& sealed);
bool UnsealSecret(const std::vector<unsigned char>& sealed, std::string& clear);

}  // namespace rulestore
