/*
 * Keeps one process-wide handler set under a mutex and returns copies, so handlers run without the
 * lock held.
 */
#include "bridge/channel/channel_handlers.h"

#include <mutex>

namespace {
std::mutex g_lock;
ChannelHandlers g_handlers;
}  // namespace

void SetChannelHandlers(const ChannelHandlers& handlers) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_handlers = handlers;
}

ChannelHandlers GetChannelHandlers() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_handlers;
}
