/*
 * Looks names up by linear search in the two lists, matching whole names with case significant.
 */
#include "tools/kivsim/core/event_kinds.h"

#include <algorithm>

namespace engb::kivsim {

bool IsEventKind(std::string_view name) {
  return std::find(kEventKinds.begin(), kEventKinds.end(), name) != kEventKinds.end();
}

bool IsServiceCommand(std::string_view name) {
  return std::find(kServiceCommands.begin(), kServiceCommands.end(), name) != kServiceCommands.end();
}

}  // namespace engb::kivsim
