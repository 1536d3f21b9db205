// CIslWebApi: the client of the remote-support web API. It asks, per
// session descriptor, whether the session is still active.
//
// It logs in with the user name and the decrypted password of a descriptor,
// keeps the web API session id it got, and reuses that id for every further
// descriptor queried through the same object; a session-info request that
// fails clears the id, so the next query logs in again. One object lives for
// one refresh of the session list; no logout is sent. Requests are POSTs to
// the base address, synchronous, on the caller's thread, with the HTTP
// client's time-outs and the caller's abort flag.
//
// The decrypted password is never logged and is wiped as soon as the login
// body is built; the body is wiped after the request.
#pragma once

#include "common/http/http_request.h"
#include "tray/remote/core/session_filter.h"

#include <atomic>
#include <string>

class CIslWebApi final : public engb::remote::ISessionStateQuery {
 public:
  // The base address from the policy (IslWebApiBaseUrl).
  explicit CIslWebApi(const std::atomic<bool>* abortFlag);
  CIslWebApi(const std::atomic<bool>* abortFlag, std::string baseUrl);
  ~CIslWebApi();
  CIslWebApi(const CIslWebApi&) = delete;
  CIslWebApi& operator=(const CIslWebApi&) = delete;

  // True when the service answered; *active is true when the session's
  // status is "active". Logs in first when no session id is held.
  bool GetSessionInfo(const char* descriptor, bool* active) override;

  // True when a session id was obtained and stored.
  bool LoginAndGetSessionId(const char* descriptor);

  const std::string& SessionId() const { return m_szSessionId; }
  const std::string& BaseUrl() const { return m_szBaseUrl; }

 private:
  HttpRequest m_http;
  std::string m_szBaseUrl;
  std::string m_szSessionId;  // empty: not logged in
};
