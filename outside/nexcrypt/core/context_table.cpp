/*
 * Hands out numeric ids for shared sessions and looks them up again, with the map and the id
 * counter under one mutex.
 */
#include "outside/nexcrypt/core/context_table.h"

#include <limits>

namespace nexcrypt {

std::uint32_t ContextTable::Add(std::shared_ptr<Session> session) {
  if (!session) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  // One more increment would wrap to 0, the failure value, and then repeat old ids.
  if (lastIssued_ == std::numeric_limits<std::uint32_t>::max()) return 0;
  const std::uint32_t id = ++lastIssued_;
  sessions_.emplace(id, std::move(session));
  return id;
}

bool ContextTable::Remove(std::uint32_t id) {
  std::shared_ptr<Session> gone;  // destroyed after the lock is left
  std::lock_guard<std::mutex> hold(lock_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return false;
  // Moved out before the erase, which would otherwise release the reference under the lock.
  gone = std::move(it->second);
  sessions_.erase(it);
  return true;
}

std::shared_ptr<Session> ContextTable::Find(std::uint32_t id) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second;
}

}  // namespace nexcrypt
