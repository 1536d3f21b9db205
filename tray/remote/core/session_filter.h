// Which sessions of the list the session dialog shows: the usable ones
// (with field 3) that the web API reports as active.
#pragma once

#include <string>
#include <vector>

namespace engb::remote {

// Asks whether one session is still active (the web API client does).
class ISessionStateQuery {
 public:
  // True when the service answered; *active tells whether the session is.
  virtual bool GetSessionInfo(const char* descriptor, bool* active) = 0;

 protected:
  ~ISessionStateQuery() = default;
};

// Removes every usable descriptor whose query fails or that is not active,
// keeping the order of the rest. Descriptors without field 3 are not queried
// and stay (they are never shown).
void KeepActiveSessions(std::vector<std::string>& descriptors, ISessionStateQuery& query);

}  // namespace engb::remote
