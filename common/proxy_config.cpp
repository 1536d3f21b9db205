/*
 * Shares one proxy record between processes through a named file mapping and turns it into libcurl
 * options. Open maps the block, and the process that created it fills in the first record. Write,
 * IsInUse and Read then encode or decode the mapped bytes under the named mutex, and they fail
 * while nothing is mapped, so Open has to come first. GetUsableProxy runs the whole chain
 * including Open, and ApplyProxy builds on it. Close saves a qualifying record before it unmaps
 * the block.
 */
#include "common/proxy_config.h"

#include "common/core/proxy_settings.h"
#include "common/logging.h"
#include "common/policy_proxy.h"
#include "common/proxy_registry.h"
#include "common/sec_attrib.h"
#include "common/win/shared_mutex_lock.h"
#include "common/win/winsock_session.h"

#include <cstring>
#include <optional>
#include <string>

using namespace engb;
using engb::proxy::ProxyRecord;

namespace {

constexpr char kCopiedFormat[] = "PROXY COPIED (host=%s, port=%d, use=%d)";
constexpr char kNotWrittenFormat[] = "PROXY NOGO (host=%s, port=%d, use=%d)";
constexpr char kReachabilityFormat[] = "PROXY (host=%s, port=%d, use=%d)";

using Lock = SharedMutexLock;

Lock TakeProxyMutex() { return Lock(kProxyMutexName, kProxyMutexWaitMs); }

// The IPv4 address of host: a dotted address as it is, else the first
// address the name resolves to.
std::optional<in_addr> ResolveIPv4(const char* host) {
  in_addr address{};
  address.s_addr = ::inet_addr(host);
  // inet_addr gives INADDR_NONE for text that is not a dotted address, so such a host goes on to
  // the name lookup.
  if (address.s_addr != INADDR_NONE) return address;
  const hostent* entry = ::gethostbyname(host);
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_length != sizeof(in_addr) ||
      entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
    return std::nullopt;
  }
  // The hostent belongs to Winsock and is reused by later lookups on this thread, so the address
  // is copied out.
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  return address;
}

// Whether host:port accepts a TCP connection within the time-out. Without a
// socket or an address the proxy is not ruled out.
bool AcceptsConnection(const ProxyRecord& record) {
  WinsockSession winsock;
  // Declared after winsock and therefore destroyed before it: the socket is closed while the
  // session still exists.
  unique_socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) return true;
  const std::optional<in_addr> address = ResolveIPv4(record.host);
  if (!address) return true;

  // In non-blocking mode connect returns at once with WSAEWOULDBLOCK, which leaves the waiting to
  // select and its time limit.
  u_long nonBlocking = 1;
  ::ioctlsocket(s.get(), FIONBIO, &nonBlocking);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr = *address;
  target.sin_port = ::htons(record.port);
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR &&
      ::WSAGetLastError() != WSAEWOULDBLOCK) {
    return false;
  }
  // A refused connection is reported in the exception set; watching it ends
  // the wait early without changing the answer.
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s.get(), &writable);
  FD_SET(s.get(), &failed);
  timeval timeout{kProxyConnectTimeoutSeconds, 0};
  // Winsock ignores the first argument. The result is 0 when the time runs out and SOCKET_ERROR on
  // failure; a refused connection gives 1 but leaves the socket out of writable. All three
  // therefore answer false.
  const int ready = ::select(0, nullptr, &writable, &failed, &timeout);
  return ready > 0 && FD_ISSET(s.get(), &writable);
}

}  // namespace

ProxyConfig::ProxyConfig() {
  // The shared security attributes must outlive this object, also when it
  // is a static whose Close runs at process exit.
  CSecAttrib::Shared(CSecAttrib::Kind::Mutex);
  CSecAttrib::Shared(CSecAttrib::Kind::FileMapping);
}

ProxyConfig::~ProxyConfig() { Close(); }

ProxyConfig& ProcessProxyConfig() {
  // The constructor builds the shared security attributes before this object is complete. Statics
  // are destroyed in reverse order, so at exit this one closes while the attributes still exist.
  static ProxyConfig config;
  return config;
}

bool ProxyConfig::Open() {
  const Lock lock = TakeProxyMutex();
  if (!lock.owned()) return false;
  if (mapping_ && view_) return true;

  mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, CSecAttrib::Shared(CSecAttrib::Kind::FileMapping).get(),
                                      PAGE_READWRITE, 0, static_cast<DWORD>(proxy::kRecordSize),
                                      kProxyMappingName));
  // Read before another call can change it. CreateFileMappingW also succeeds when the block
  // already exists, and only ERROR_ALREADY_EXISTS tells that case from a new block.
  const DWORD error = ::GetLastError();
  const bool creator = mapping_ && error != ERROR_ALREADY_EXISTS;
  if (!mapping_ && error == ERROR_ACCESS_DENIED) {
    // The record exists and this account may only read and write it.
    mapping_.reset(::OpenFileMappingW(CSecAttrib::UserRights(CSecAttrib::Kind::FileMapping), FALSE,
                                      kProxyMappingName));
  }
  if (mapping_) view_.reset(::MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, proxy::kRecordSize));
  if (!mapping_ || !view_) {
    // Takes the mutex a second time on this thread, which it allows, and releases a mapping whose
    // view failed. With no view there is nothing to save.
    Close();
    return false;
  }

  // Still under the mutex, so a process that takes it cannot read the zero-filled new block before
  // the first record is in. Write's result is not passed on: Open succeeds even when the record
  // says no proxy.
  if (creator) Write(proxy::CreatorRecord(ReadPolicyProxy(), ReadPersistedProxy));
  return true;
}

void ProxyConfig::Close() {
  const Lock lock = TakeProxyMutex();
  if (!lock.owned()) return;
  if (view_) {
    // Has to come before Unmap, because the record is decoded from the mapped bytes.
    const ProxyRecord record = proxy::DecodeRecord(View());
    if (proxy::ShouldPersist(record)) PersistProxy(record);
  }
  Unmap();
}

// Called with the mutex held. The view is released before the mapping it belongs to.
void ProxyConfig::Unmap() {
  view_.reset();
  mapping_.reset();
}

bool ProxyConfig::Write(const ProxyRecord& record) {
  const Lock lock = TakeProxyMutex();
  if (!lock.owned() || !view_) {
    LogMessage(kNotWrittenFormat, std::string(proxy::HostText(record)).c_str(), record.port, record.InUse() ? 1 : 0);
    return false;
  }
  proxy::EncodeRecord(record, View());
  // Decoded back from the mapping, so the log line and the result describe what other processes
  // will read rather than the caller's copy.
  const ProxyRecord shared = proxy::DecodeRecord(View());
  LogMessage(kCopiedFormat, shared.host, shared.port, shared.InUse() ? 1 : 0);
  return shared.InUse();
}

bool ProxyConfig::IsInUse() {
  const Lock lock = TakeProxyMutex();
  return lock.owned() && view_ && proxy::DecodeRecord(View()).InUse();
}

bool ProxyConfig::Read(ProxyRecord* record) {
  const Lock lock = TakeProxyMutex();
  if (!lock.owned() || !view_) return false;
  *record = proxy::DecodeRecord(View());
  return true;
}

bool ProxyConfig::IsProxyReachable(const ProxyRecord& record) {
  if (record.mode != proxy::kModeWhileReachable) return true;
  const bool reachable = AcceptsConnection(record);
  LogMessage(kReachabilityFormat, record.host, record.port, reachable ? 1 : 0);
  return reachable;
}

// The chain stops at the first step that fails, and *record is written only on success. Each step
// takes and releases the mutex for itself, so the record can change between IsInUse and Read; the
// copy is therefore tested again. The connection test works on the copy and does not take the
// mutex, so a slow proxy does not hold up other processes.
bool ProxyConfig::GetUsableProxy(ProxyRecord* record) {
  ProxyRecord copy;
  if (!Open() || !IsInUse() || !Read(&copy) || !copy.InUse() || !IsProxyReachable(copy)) return false;
  *record = copy;
  return true;
}

CURLcode ProxyConfig::ApplyProxy(CURL* connection) {
  ProxyRecord record;
  const proxy::ConnectionProxyPlan plan =
      proxy::PlanConnection(GetUsableProxy(&record) ? std::optional<ProxyRecord>(record) : std::nullopt);
  // An empty string switches proxies off in libcurl, including one named in environment variables
  // such as http_proxy. Leaving the option unset would not.
  if (plan.direct) return curl_easy_setopt(connection, CURLOPT_PROXY, "");

  const CURLcode result = curl_easy_setopt(connection, CURLOPT_PROXY, plan.host.c_str());
  curl_easy_setopt(connection, CURLOPT_PROXYPORT, static_cast<long>(plan.port));
  if (plan.proxyType) curl_easy_setopt(connection, CURLOPT_PROXYTYPE, *plan.proxyType);
  if (plan.authenticate) {
    curl_easy_setopt(connection, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    // libcurl keeps its own copy of string options, so the credentials and the plan may end with
    // this function.
    const ProxyCredentials credentials = ReadPolicyProxyCredentials();
    if (!credentials.user.empty()) curl_easy_setopt(connection, CURLOPT_PROXYUSERNAME, credentials.user.c_str());
    if (!credentials.password.empty()) {
      curl_easy_setopt(connection, CURLOPT_PROXYPASSWORD, credentials.password.c_str());
    }
  } else {
    curl_easy_setopt(connection, CURLOPT_PROXYAUTH, 0L);
  }
  return result;
}
