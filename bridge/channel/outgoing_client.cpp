/*
 * Sends one encrypted command to Kiv's loopback server and opens the encrypted reply. Command
 * connects, encrypts, posts and then has ParseSecuredResponse turn the raw reply into plain text
 * in place. If encryption fails, it asks for a new login on the same connection and tries again
 * while another thread receives that login, so the binding is shared between threads.
 */
#include "bridge/channel/outgoing_client.h"

#include "bridge/channel/channel_state.h"
#include "bridge/channel/core/messages.h"
#include "bridge/channel/secured_message.h"
#include "common/logging.h"

#include <cstdio>

using namespace engb::channel;

namespace {

constexpr char kReloginBody[] = "{\"op\": \"relogin\"}";
// Together with the next value this sets how long a command can hold up its caller waiting for a
// login: 20 polls of 200 ms are 4 seconds.
constexpr int kLoginPolls = 20;
constexpr DWORD kLoginPollMs = 200;
constexpr DWORD kAfterLoginMs = 100;

}  // namespace

COutgoingClient::COutgoingClient(const std::atomic<bool>* abortFlag) : m_request(abortFlag) {}

COutgoingClient::~COutgoingClient() { m_request.Connection().Close(); }

bool COutgoingClient::Connect() {
  char url[128];
  if (std::snprintf(url, sizeof url, "http://localhost:%d", static_cast<int>(KivPort())) < 1) {
    LogMessage("COutgoingClient::Url formation failed");
    return false;
  }
  if (!m_request.Connection().OpenConnection(url)) {
    LogMessage("COutgoingClient::OpenConnection() failed");
    return false;
  }
  return true;
}

bool COutgoingClient::SendRelogin() {
  // The size leaves out the terminating null: the array has 18 bytes and the body 17.
  if (FAILED(m_request.Post("/auth", kReloginBody, sizeof kReloginBody - 1))) {
    LogMessage("COutgoingClient::relogin failed");
    return false;
  }
  return true;
}

bool COutgoingClient::Command(CCryptoBinding* binding, const char* command, const std::string& data) {
  // Cleared before anything can fail, so an early return never shows the reply of a previous
  // command.
  m_szReply.clear();
  m_bHasReply = false;
  if (binding == nullptr || !Connect()) return false;
  const std::string plain = command != nullptr ? FormatCommandText(command, data) : data;
  // Only the log line gets the text without the password; the unchanged text is what is encrypted.
  LogMessage("%s", WithoutPassword(plain).c_str());

  std::string payload;
  std::string verify;
  if (!binding->Encrypt(plain, &payload, &verify)) {
    LogMessage("COutgoingClient::Sending relogin...");
    if (!SendRelogin()) return false;
    // The login arrives at the service's own server on another thread. A
    // stop ends the wait at the next poll.
    bool encrypted = false;
    for (int round = 0; round < kLoginPolls && !encrypted; ++round) {
      ::Sleep(kLoginPollMs);
      if (m_request.Aborted()) return false;
      // Encrypting is itself the test for a finished login, so the round that succeeds also leaves
      // the payload and verify text to be posted.
      encrypted = binding->Encrypt(plain, &payload, &verify);
    }
    if (!encrypted) {
      LogMessage("COutgoingClient::KIV has not connected");
      return false;
    }
    ::Sleep(kAfterLoginMs);
  }

  const std::string envelope = FormatEnvelope(verify, payload);
  if (FAILED(m_request.Post("/secured", envelope.data(), envelope.size()))) return false;
  // The raw reply is stored first and replaced only once it has been opened, so after a failure
  // the caller can still read what Kiv sent.
  m_szReply.assign(m_request.Response(), m_request.ResponseLength());
  m_bHasReply = !m_szReply.empty();
  return ParseSecuredResponse(binding);
}

bool COutgoingClient::ParseSecuredResponse(CCryptoBinding* binding) {
  if (binding == nullptr || !m_bHasReply) {
    LogMessage("CSecuredResponseFromKiv::ParseSecuredResponse(szReplyBuffer) failed");
    return false;
  }
  CSecuredDataFromKiv envelope;
  if (!envelope.ParseSecuredData(m_szReply.c_str())) {
    LogMessage("CSecuredResponseFromKiv::ParseSecuredResponse(sdfb.ParseSecuredData) failed");
    return false;
  }
  std::string plain;
  // An empty plain text counts as a failure, even when decryption reports success.
  if (!binding->Decrypt(envelope.m_szPayload, envelope.m_szVerify, &plain) || plain.empty()) {
    LogMessage("CSecuredResponseFromKiv::ParseSecuredResponse(DecryptString) failed");
    return false;
  }
  m_szReply = std::move(plain);
  LogMessage("%s", m_szReply.c_str());
  return true;
}

void RequestKivRelogin(const std::atomic<bool>* abortFlag) {
  COutgoingClient client(abortFlag);
  if (client.Connect()) client.SendRelogin();
}
