/*
 * Keeps one process-wide proxy pointer in an atomic that the setter and getter share.
 */
#include "common/http/connection_proxy.h"

#include <atomic>

namespace {

std::atomic<IConnectionProxy*> g_connectionProxy{nullptr};

}  // namespace

void SetConnectionProxy(IConnectionProxy* proxy) { g_connectionProxy.store(proxy); }

IConnectionProxy* GetConnectionProxy() { return g_connectionProxy.load(); }
