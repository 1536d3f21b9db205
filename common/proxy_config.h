// ProxyConfig: this process's access to the machine-wide proxy record in
// named shared memory ("Global\AEROLUME_PROXY_CONFIG_MMF", 252 bytes), which
// the service and the tray application of every session read.
//
// Life of the record: the first process that creates the mapping fills it
// from the policy and, for a detected proxy, from the result kept in the
// registry; afterwards the tray application is its only writer (its proxy
// refresh rewrites it wholesale). Every process Closes its ProxyConfig when
// it ends, and Close keeps a detected proxy's host, port and type in the
// registry. The mapping disappears with the last process that has it open.
//
// Locking: every operation takes the named mutex
// "Global\AEROLUME_PROXY_CONFIG_MUTEX" itself, waiting at most 2000 ms, and
// gives up quietly when it cannot (reads then say "no proxy", Write logs the
// record it could not write). The mutex nests within a thread, so an
// operation may call another one while it holds it. The object's own
// members are only touched while the mutex is held.
//
// The tray application registers its ProxyConfig with SetConnectionProxy so
// that ApplyProxy runs for every connection of the HTTP client; the service
// registers nothing and reads the record with GetUsableProxy (or Open,
// IsInUse, Read and IsProxyReachable one by one).
//
// Credentials never enter the shared record; ApplyProxy reads them from the
// policy when a connection needs them.
#pragma once

#include "common/core/proxy_record.h"
#include "common/http/connection_proxy.h"
#include "common/win/unique_handle.h"

namespace engb {

inline constexpr wchar_t kProxyMappingName[] = L"Global\\AEROLUME_PROXY_CONFIG_MMF";
inline constexpr wchar_t kProxyMutexName[] = L"Global\\AEROLUME_PROXY_CONFIG_MUTEX";
inline constexpr DWORD kProxyMutexWaitMs = 2000;
// How long the reachability test waits for the proxy to accept a connection.
inline constexpr long kProxyConnectTimeoutSeconds = 4;

}  // namespace engb

class ProxyConfig final : public IConnectionProxy {
 public:
  ProxyConfig();
  ~ProxyConfig();  // Close()
  ProxyConfig(const ProxyConfig&) = delete;
  ProxyConfig& operator=(const ProxyConfig&) = delete;

  // Creates or opens the shared record; the creator initialises it. True
  // when the record is mapped (at once when this object already has it).
  bool Open();

  // Keeps a detected proxy (source above 1) in the registry, then unmaps and
  // closes the shared record. Does nothing when the mutex cannot be taken.
  void Close();

  // Copies record into shared memory and logs it. True when the record says
  // a proxy is in use (mode above 1); false, with the NOGO line, when it
  // could not be written.
  bool Write(const engb::proxy::ProxyRecord& record);

  // The record is mapped and its mode is above 1.
  bool IsInUse();

  // Copies the shared record out; true when it is mapped.
  bool Read(engb::proxy::ProxyRecord* record);

  // For a record of mode 3: whether its proxy accepts a TCP connection
  // within 4 seconds (a host that cannot be resolved counts as reachable);
  // the answer is logged. No answer is kept: every call for a mode-3 record
  // tests again. Records of other modes are not tested and answer true.
  static bool IsProxyReachable(const engb::proxy::ProxyRecord& record);

  // Open, IsInUse, Read and IsProxyReachable in a row: true, with the shared
  // record in *record, when connections should use its proxy.
  bool GetUsableProxy(engb::proxy::ProxyRecord* record);

  // Sets the proxy options of a new libcurl connection handle from the
  // shared record, or sets no proxy at all. Returns the result of setting
  // CURLOPT_PROXY.
  CURLcode ApplyProxy(CURL* connection) override;

 private:
  std::uint8_t* View() const { return static_cast<std::uint8_t*>(view_.get()); }
  void Unmap();

  engb::unique_handle mapping_;
  engb::unique_view view_;
};

// The process's one accessor of the shared record: whatever in the process
// reads the record uses it, so that the record is mapped once and Close (with
// its registry write) runs when the process is done with it, not after every
// read.
ProxyConfig& ProcessProxyConfig();
