// The contexts of the crypto library: ids handed to callers, each naming one
// Session. Ids count up from 1 and are never reused, so an id that was
// removed fails every later look-up; when the 32-bit range is used up, no
// further context is made.
//
// Thread-safe. Find hands out shared ownership, so a session removed while
// another thread still works with it lives until that call returns.
#pragma once

#include "outside/nexcrypt/core/session.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace nexcrypt {

class ContextTable {
 public:
  // lastIssued: ids up to this one count as used (tests of the id range).
  explicit ContextTable(std::uint32_t lastIssued = 0) : lastIssued_(lastIssued) {}

  // The new id, or 0 when session is null or no id is left.
  std::uint32_t Add(std::shared_ptr<Session> session);
  // False when the id is unknown.
  bool Remove(std::uint32_t id);
  // Null when the id is unknown.
  std::shared_ptr<Session> Find(std::uint32_t id) const;

 private:
  mutable std::mutex lock_;
  std::uint32_t lastIssued_;
  std::unordered_map<std::uint32_t, std::shared_ptr<Session>> sessions_;
};

}  // namespace nexcrypt
