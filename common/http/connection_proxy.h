// The proxy of the HTTP client's connections.
//
// Every connection handle that CInetHttp creates is handed to the registered
// IConnectionProxy once, right after its options are set; the proxy sets or
// clears libcurl's proxy options on it. The tray application registers the
// shared proxy record's applier at start-up, before its first connection;
// the service registers nothing, so its connections (all to the local
// machine) set no proxy. The registration is process-wide; the object must
// outlive every connection made while it is registered.
#pragma once

#include <curl/curl.h>

class IConnectionProxy {
 public:
  // Sets or clears the proxy options of one new connection handle. Returns
  // libcurl's result of setting the proxy host (the client does not check it).
  virtual CURLcode ApplyProxy(CURL* connection) = 0;

 protected:
  ~IConnectionProxy() = default;
};

// Registers proxy for the connections created from now on; null removes it.
void SetConnectionProxy(IConnectionProxy* proxy);
IConnectionProxy* GetConnectionProxy();
