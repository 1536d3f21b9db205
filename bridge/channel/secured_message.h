// The messages Kiv sends on "/secured": the envelope (CSecuredDataFromKiv),
// the plain command inside it (CCommandFromKiv) and the opening of one into
// the other (CSecuredCommandFromKiv). Also the encrypted reply.
#pragma once

#include "bridge/channel/crypto_binding.h"

#include <rapidjson/document.h>
#include <winsock2.h>

#include <string>

class CSecuredDataFromKiv {
 public:
  virtual ~CSecuredDataFromKiv() = default;
  // Reads "verify" and "payload"; every failure is logged.
  virtual bool ParseSecuredData(const char* text);

  std::string m_szVerify;
  std::string m_szPayload;
};

class CCommandFromKiv {
 public:
  virtual ~CCommandFromKiv() = default;
  // Needs a JSON object with a string "command"; keeps the name and the
  // whole text.
  virtual bool Parse(const std::string& text);

  // The event helpers read the raw text again.
  int GetEventKind() const;
  bool GetEventText(std::string* text) const;
  // The member name of "data", from the raw text parsed again into document
  // (which keeps it); false when there is none.
  bool GetDataMember(const rapidjson::Value** value, rapidjson::Document& document, const char* name) const;

  const std::string& command() const { return m_szCommand; }
  const std::string& raw() const { return m_szRaw; }

 protected:
  std::string m_szCommand;
  std::string m_szRaw;
};

class CSecuredCommandFromKiv : public CCommandFromKiv {
 public:
  // Opens the envelope with the binding and parses the plain command.
  virtual bool ParseSecuredCommand(const char* text, CCryptoBinding* binding);
};

// Encrypts text and sends it as the reply envelope; false when the binding
// cannot encrypt (nothing is sent then) or the send fails.
bool SendSecuredResponse(SOCKET socket, CCryptoBinding* binding, const char* text);
// The same for a logout's reply: the binding's session ends as the text is
// sealed, before the reply goes out.
bool SendSecuredResponseAndLogOut(SOCKET socket, CCryptoBinding* binding, const char* text);
