/*
 * Fills a policy record's name and proxy settings, storing null text as empty text.
 */
#include "common/outside/rulestore.h"

namespace {
// Needed because assigning a null pointer to a std::string is undefined behaviour.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }
}  // namespace

CPolicy::CPolicy() = default;
CPolicy::~CPolicy() = default;

void CPolicy::SetName(const wchar_t* name) { m_szName = name != nullptr ? name : L""; }

void CPolicy::SetProxy(short mode, short source, const char* server, unsigned short port) {
  m_nProxyMode = mode;
  m_nProxySource = source;
  m_szProxyServer = OrEmpty(server);
  m_nProxyPort = port;
}

// Replaces all four values together, so a null user or password clears the earlier one.
void CPolicy::SetProxyAuthentication(int type, bool required, const char* user, const char* password) {
  m_nProxyAuthType = type;
  m_bProxyAuthRequired = required;
  m_szProxyUser = OrEmpty(user);
  m_szProxyPassword = OrEmpty(password);
}

void CPolicy::SetProxyScript(const char* url) { m_szProxyScript = OrEmpty(url); }
