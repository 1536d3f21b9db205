/*
 * Reduces the first argument to a single letter that selects the action.
 */
#include "bridge/core/action_letter.h"

#include <cwchar>

namespace engb::bridge {

wchar_t ActionLetter(int argc, const wchar_t* const* argv) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) return L'm';
  const wchar_t* first = argv[1];
  const wchar_t letter = std::wcslen(first) <= 1 ? first[0] : first[1];
  // Only A to Z is folded: "/D" gives 'd', while digits and other characters pass unchanged.
  return letter >= L'A' && letter <= L'Z' ? static_cast<wchar_t>(letter - L'A' + L'a') : letter;
}

}  // namespace engb::bridge
