/*
 * Puts the TLS options on a libcurl handle. SetInstallationSslOptions looks up the CA and CRL
 * files and passes them to SetCurlSslOptions, which sets the checks and registers
 * SslContextCallback. That callback runs later, when libcurl builds a TLS context, and adds the
 * Windows certificates to the context's store.
 */
#include "common/http/ssl_options.h"

#include "common/http/trusted_cert_store.h"
#include "common/logging.h"
#include "common/outside/corekit.h"

#include <windows.h>

#include <openssl/ssl.h>

#include <exception>
#include <string>

namespace {

constexpr char kCaInfoFailed[] = "CURLOPT_CAINFO failed";
constexpr char kIgnoreUnknownCaWarning[] = "WARNING: bIgnoreUnknownCA set %d";

// Called by libcurl for each new TLS context: trusts the Windows stores.
// Always succeeds; without the list the context keeps what it has.
CURLcode SslContextCallback(CURL* /*curl*/, void* sslContext, void* /*data*/) {
  // An exception must not pass through libcurl's C code, so it ends here.
  try {
    const auto provider = TrustedCertStoreProvider::Instance();
    provider->AddTo(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext)));
  } catch (const std::exception&) {
  }
  return CURLE_OK;
}

// With a debugger attached: libcurl's informational text and the headers
// both ways go to the debugger.
int DebugCallback(CURL* /*curl*/, curl_infotype type, char* data, size_t size, void* /*user*/) {
  switch (type) {
    case CURLINFO_TEXT:
    case CURLINFO_HEADER_IN:
    case CURLINFO_HEADER_OUT:
      try {
        // data is not NUL-terminated; the copy gives it an end.
        const std::string text(data, size);
        ::OutputDebugStringA(text.c_str());
      } catch (const std::exception&) {
      }
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

CURLcode SetCurlSslOptions(CURL* curl, const std::string& caFile, const std::string& crlFile,
                           bool ignoreUnknownCA) {
  // A refused file stays out of the returned result, as the callback still supplies the Windows
  // certificates.
  if (!caFile.empty() && curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str()) != CURLE_OK) {
    LogMessage("%s", kCaInfoFailed);
  }
  if (!crlFile.empty()) curl_easy_setopt(curl, CURLOPT_CRLFILE, crlFile.c_str());
  if (ignoreUnknownCA) LogMessage(kIgnoreUnknownCaWarning, 1);

  CURLcode result = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, ignoreUnknownCA ? 0L : 1L);
  // 2 is the value that makes libcurl match the certificate against the host name.
  if (result == CURLE_OK) result = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, ignoreUnknownCA ? 0L : 2L);
  if (result == CURLE_OK) result = curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &SslContextCallback);

  if (::IsDebuggerPresent()) {
    // libcurl calls the debug function only while VERBOSE is on.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &DebugCallback);
  }
  return result;
}

CURLcode SetInstallationSslOptions(CURL* curl, bool ignoreUnknownCA) {
  std::string caFile, crlFile;
  if (!CFilePaths::GetCAandCRLfilePaths(caFile, crlFile)) {
    // Drops whatever the failed lookup left, since SetCurlSslOptions skips empty paths.
    caFile.clear();
    crlFile.clear();
  }
  return SetCurlSslOptions(curl, caFile, crlFile, ignoreUnknownCA);
}
