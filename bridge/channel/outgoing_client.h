// COutgoingClient: one command from the service to Kiv's own loopback server
// (http://localhost:<Kiv's port>). The command text is encrypted into an
// envelope and posted to "/secured"; Kiv's encrypted reply is opened and kept
// as the reply text. When Kiv is not logged in, it is asked to log in again
// on "/auth" and the command waits up to about 4 seconds for that login to
// arrive at the service's own server (on another thread).
//
// One object per command: construct, Command, read Reply, destroy. An
// exchange ends early ("Failed to read") once the caller's abort flag is set;
// so does the wait for the login, at its next poll.
#pragma once

#include "bridge/channel/crypto_binding.h"
#include "common/http/http_request.h"

#include <atomic>
#include <string>

class COutgoingClient {
 public:
  // abortFlag (may be null) belongs to the caller and must outlive the object.
  explicit COutgoingClient(const std::atomic<bool>* abortFlag = nullptr);
  ~COutgoingClient();
  COutgoingClient(const COutgoingClient&) = delete;
  COutgoingClient& operator=(const COutgoingClient&) = delete;

  // command null: data is the complete plain command text. True when Kiv's
  // reply was received and opened.
  bool Command(CCryptoBinding* binding, const char* command, const std::string& data);

  // After Command: the decrypted reply (true), or Kiv's raw reply when it
  // could not be opened. An empty reply body is no reply.
  const std::string& Reply() const { return m_szReply; }
  bool HasReply() const { return m_bHasReply; }

  // Opens the envelope held in the reply text and replaces it by the plain text.
  bool ParseSecuredResponse(CCryptoBinding* binding);

  // Asks Kiv to log in again on the connection this object has open.
  bool SendRelogin();

  // Opens the connection to Kiv's loopback server; failures are logged.
  bool Connect();

 private:
  HttpRequest m_request;
  std::string m_szReply;
  bool m_bHasReply = false;
};

// At server start: asks Kiv to log in again (its reply is not used).
void RequestKivRelogin(const std::atomic<bool>* abortFlag = nullptr);
