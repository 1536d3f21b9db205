/*
 * Turns message text from Kiv into a command and reply text into an envelope. Incoming text passes
 * through ParseSecuredData, the binding's Decrypt and then Parse, and a failure at any step stops
 * the rest. Outgoing text is encrypted by one of the two send functions, which share SendEnvelope
 * for the formatting and sending.
 */
#include "bridge/channel/secured_message.h"

#include "bridge/channel/core/messages.h"
#include "bridge/channel/send_response.h"
#include "common/logging.h"

using namespace engb::channel;

bool CSecuredDataFromKiv::ParseSecuredData(const char* text) {
  if (text == nullptr) {
    LogMessage("CSecuredDataFromKiv::ParseSecuredData(invalid data)");
    return false;
  }
  Envelope envelope;
  switch (ParseEnvelope(text, &envelope)) {
    case EnvelopeError::NotAnObject:
      LogMessage("CSecuredDataFromKiv::ParseSecuredData(Parse failed)");
      return false;
    case EnvelopeError::MissingMembers:
      LogMessage("CSecuredDataFromKiv::ParseSecuredData(verify or payload not present)");
      return false;
    case EnvelopeError::None:
      break;
  }
  // Reached only when both members were found, so a failed parse leaves the strings as they were.
  m_szVerify = std::move(envelope.verify);
  m_szPayload = std::move(envelope.payload);
  return true;
}

bool CCommandFromKiv::Parse(const std::string& text) {
  switch (ParseCommandName(text, &m_szCommand)) {
    case CommandError::NotAnObject:
      LogMessage("CCommandFromKiv::Parse(Parse) failed");
      return false;
    case CommandError::NoCommand:
      LogMessage("CCommandFromKiv::Parse(command) not present");
      return false;
    case CommandError::None:
      break;
  }
  // The raw text is kept only for a valid command; the event and data helpers read from it, so
  // they need a successful Parse first.
  m_szRaw = text;
  return true;
}

int CCommandFromKiv::GetEventKind() const { return engb::channel::GetEventKind(m_szRaw); }

bool CCommandFromKiv::GetEventText(std::string* text) const {
  auto event = engb::channel::GetEventText(m_szRaw);
  // Without an event text the caller's string is left untouched.
  if (!event) return false;
  *text = std::move(*event);
  return true;
}

// The value points into the caller's document, so that document must outlive it. Another call with
// the same document parses over it: finish with one member before asking for the next, or use a
// second document.
bool CCommandFromKiv::GetDataMember(const rapidjson::Value** value, rapidjson::Document& document,
                                    const char* name) const {
  *value = DataMember(m_szRaw, &document, name);
  return *value != nullptr;
}

bool CSecuredCommandFromKiv::ParseSecuredCommand(const char* text, CCryptoBinding* binding) {
  CSecuredDataFromKiv envelope;
  // The envelope is parsed before the binding is checked, so a malformed message logs its own
  // reason ahead of this one.
  if (!envelope.ParseSecuredData(text) || binding == nullptr) {
    LogMessage("CSecuredCommandFromKiv::ParseSecuredCommand(ParseSecuredData) failed");
    return false;
  }
  std::string plain;
  if (!binding->Decrypt(envelope.m_szPayload, envelope.m_szVerify, &plain) || plain.empty()) {
    LogMessage("CSecuredCommandFromKiv::ParseSecuredCommand(DecryptString) failed");
    return false;
  }
  return Parse(plain);
}

namespace {

bool SendEnvelope(SOCKET socket, bool sealed, const std::string& payload, const std::string& verify) {
  // Nothing goes out unless there is encrypted text, so a failed encryption never leads to a plain
  // or empty reply.
  if (!sealed || payload.empty()) return false;
  const std::string envelope = FormatEnvelope(verify, payload);
  return SendResponse(socket, envelope.data(), envelope.size());
}

}  // namespace

bool SendSecuredResponse(SOCKET socket, CCryptoBinding* binding, const char* text) {
  if (binding == nullptr || text == nullptr) return false;
  std::string payload;
  std::string verify;
  const bool sealed = binding->Encrypt(text, &payload, &verify);
  return SendEnvelope(socket, sealed, payload, verify);
}

bool SendSecuredResponseAndLogOut(SOCKET socket, CCryptoBinding* binding, const char* text) {
  if (binding == nullptr || text == nullptr) return false;
  std::string payload;
  std::string verify;
  // Encrypting and ending the session are one call, since the reply still needs the session's key.
  // A send that fails afterwards does not bring the session back.
  const bool sealed = binding->EncryptAndDropSession(text, &payload, &verify);
  return SendEnvelope(socket, sealed, payload, verify);
}
