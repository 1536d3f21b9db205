/*
 * Asks the service about one session at a time through one HTTP client, logging in on demand. The
 * stored session id is the login state: a query that finds it empty logs in with that descriptor's
 * user and password, and a failed request empties it again. Each request opens the connection to
 * the server part of its address and then posts to the path part.
 */
#include "tray/remote/isl_web_api.h"

#include "common/core/scope_exit.h"
#include "common/logging.h"
#include "tray/remote/core/password_cipher.h"
#include "tray/remote/core/remote_texts.h"
#include "tray/remote/core/session_descriptor.h"
#include "tray/remote/core/web_api_reply.h"
#include "tray/remote/core/web_api_request.h"
#include "tray/remote/web_api_address.h"

#include <string_view>

using namespace engb::remote;

CIslWebApi::CIslWebApi(const std::atomic<bool>* abortFlag) : CIslWebApi(abortFlag, IslWebApiBaseUrl()) {}

CIslWebApi::CIslWebApi(const std::atomic<bool>* abortFlag, std::string baseUrl)
    : m_http(abortFlag), m_szBaseUrl(std::move(baseUrl)) {}

CIslWebApi::~CIslWebApi() { m_http.Connection().Close(); }

bool CIslWebApi::LoginAndGetSessionId(const char* descriptor) {
  // Cleared first, so a failed login leaves no earlier id in use.
  m_szSessionId.clear();
  if (descriptor == nullptr) return false;
  const auto url = SplitUrl(LoginUrl(m_szBaseUrl));
  if (!url) {
    LogMessage("%s", kLogLoginInvalidUrl);
    return false;
  }
  if (!m_http.Connection().OpenConnection(url->server.c_str())) {
    LogMessage("%s", kLogOpenConnectionFailed);
    return false;
  }

  // A named object, because user points into it and is still read when the body is built.
  const SessionDescriptor fields(descriptor);
  const std::string* user = fields.Field(kFieldUser);
  SecretText password;
  if (user == nullptr || !DecryptPassword(fields, password)) return false;
  std::string body;
  // Runs on every return below, before body itself is destroyed.
  auto wipeBody = engb::scope_exit([&body] { WipeText(body); });
  const bool built = BuildLoginBody(*user, password.View(), body);
  password.Wipe();
  if (!built || FAILED(m_http.Post(url->path.c_str(), body.data(), body.size()))) return false;

  auto sessionId = LoginSessionId(std::string_view(m_http.Response(), m_http.ResponseLength()));
  if (!sessionId) return false;
  m_szSessionId = std::move(*sessionId);
  return true;
}

bool CIslWebApi::GetSessionInfo(const char* descriptor, bool* active) {
  if (active != nullptr) *active = false;
  if (descriptor == nullptr || active == nullptr) return false;
  // The result is ignored because the id itself is tested next.
  if (m_szSessionId.empty()) LoginAndGetSessionId(descriptor);
  if (m_szSessionId.empty()) return false;

  const auto url = SplitUrl(SessionInfoUrl(m_szBaseUrl, m_szSessionId));
  const SessionDescriptor fields(descriptor);
  const std::string* databaseId = fields.Field(kFieldDatabaseId);
  const auto body = databaseId != nullptr ? SessionInfoBody(*databaseId) : std::nullopt;
  if (!url || !body) return false;

  std::optional<bool> status;
  if (m_http.Connection().OpenConnection(url->server.c_str()) &&
      SUCCEEDED(m_http.Post(url->path.c_str(), body->data(), body->size()))) {
    status = SessionIsActive(std::string_view(m_http.Response(), m_http.ResponseLength()));
  }
  // Covers a failed connection, a failed post and a reply without a status. Nothing is retried
  // here; the next call logs in again. An inactive session is no failure: it returns true with
  // *active false.
  if (!status) {
    LogMessage("%s", kLogSessionInfoFailed);
    m_szSessionId.clear();
    return false;
  }
  *active = *status;
  return true;
}
