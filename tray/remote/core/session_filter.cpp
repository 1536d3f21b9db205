/*
 * Drops sessions in one pass, asking the query object once for each usable descriptor and leaving
 * the unusable ones in place.
 */
#include "tray/remote/core/session_filter.h"

#include "tray/remote/core/session_descriptor.h"

#include <algorithm>

namespace engb::remote {

void KeepActiveSessions(std::vector<std::string>& descriptors, ISessionStateQuery& query) {
  const auto gone = [&query](const std::string& text) {
    if (!SessionDescriptor(text).Usable()) return false;
    bool active = false;
    // A failed query counts as gone, whatever active holds.
    return !query.GetSessionInfo(text.c_str(), &active) || !active;
  };
  descriptors.erase(std::remove_if(descriptors.begin(), descriptors.end(), gone), descriptors.end());
}

}  // namespace engb::remote
